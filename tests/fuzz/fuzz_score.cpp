// The studio's music scores: the input is a score's text, read by the one
// entry the studio's content build uses (parseScore). A score it takes has a
// loop of some length.
#include <cstdint>
#include <string>

#include "content/synth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return 0;
    std::string text(reinterpret_cast<const char*>(data), size), error;
    auto score = studio::parseScore(text, "fuzz.score", error);
    if (!score) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    (void)studio::loopSamples(*score, 10000);
    return 0;
}
