// The studio's reader of standard MIDI files: the input is a .mid file's bytes,
// held in a block of exactly its size so that any read past its end is one
// outside the block. A file the reader takes has its events in time order,
// each within the file's length, with a channel status and data bytes below
// 80h.
#include <cstdint>
#include <string>
#include <vector>

#include "content/midi_file.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > studio::kMaxMidiFileBytes) return 0;
    std::vector<uint8_t> file(data, data + size);
    std::string error;
    auto seq = studio::parseMidi(file, error);
    if (!seq) {
        if (error.empty()) fuzz::disagree();
        return 0;
    }
    double last = 0;
    for (const studio::MidiEvent& e : seq->events) {
        if (e.seconds < last || e.seconds > seq->lengthSeconds + 1e-9) fuzz::disagree();
        if (e.status < 0x80 || e.status >= 0xF0 || e.data1 >= 0x80 || e.data2 >= 0x80) fuzz::disagree();
        last = e.seconds;
    }
    return 0;
}
