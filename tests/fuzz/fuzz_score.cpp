// The studio's music scores: the input is a score's text, read as the content
// build reads a .score file: parsed (parseScore), turned into what it plays
// (scoreSource) and checked before anything would be rendered.
#include <cstdint>
#include <string>

#include "content/music.h"
#include "content/synth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return 0;
    std::string text(reinterpret_cast<const char*>(data), size), error;
    auto score = studio::parseScore(text, "fuzz.score", error);
    if (!score) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    (void)studio::stepSeconds(*score);
    auto source = studio::scoreSource(*score, "fuzz.score", error);
    if (source) (void)studio::checkMusicSource(*source, error);
    return 0;
}
