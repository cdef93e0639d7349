// The studio's sound-file reader (WAV, FLAC and what else libsndfile reads): the
// input is the file. A file it takes has samples, at a rate above 0.
#include <cstdint>
#include <string>

#include "content/voice_convert.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    fuzz::writeWorkFile("in.snd", data, size);
    std::string error;
    auto sound = studio::readSoundFile((fuzz::workDir() / "in.snd").string(), error);
    if (!sound) return 0;
    if (!(sound->rateHz > 0) || sound->mono.empty()) fuzz::disagree();
    return 0;
}
