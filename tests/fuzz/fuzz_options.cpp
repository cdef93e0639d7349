// The command line of lumorix: the input is its words, separated by NUL bytes.
// Options either parse or give one short line. --keys-file is left out: it
// reads the file it names (a FIFO there would wait for a writer).
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) words.emplace_back();
        else words.back() += char(data[i]);
    }
    for (const std::string& w : words)
        if (w.rfind("--keys-file", 0) == 0) return 0;
    std::string error;
    auto options = host::parseOptions(words, error);
    if (!options && (error.empty() || error.size() > 400 || error.find('\n') != std::string::npos)) __builtin_trap();
    return 0;
}
