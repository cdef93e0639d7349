// Key scripts: the input is a --keys value. A script that parses gives keys
// that every name in it can type, and times inside the range; a message about a
// bad one is one short line.
#include <cstdint>
#include <string>

#include "host/common/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto items = host::parseKeyScript(text, error);
    if (!items) {
        if (error.empty() || error.size() > 400 || error.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    for (const host::KeyItem& item : *items) {
        if (!host::keyStrokeBytes(item.name)) __builtin_trap();
        if (item.timed && !(item.atSeconds >= 0 && item.atSeconds <= 1e6)) __builtin_trap();
    }
    return 0;
}
