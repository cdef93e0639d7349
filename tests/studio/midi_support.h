// Standard MIDI files for the studio's tests, written by libsmf (another tool,
// here only a writer and a reference).
#pragma once
#include <gtest/gtest.h>
#include <smf.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "lib/datafile_writer.h"

namespace midi_test {

struct Note {
    int track;
    double seconds;
    std::vector<uint8_t> message;
};

// libsmf's own division when none is set.
inline constexpr int kLibsmfPpqn = 120;

// A file libsmf writes: the notes, tempo changes (in the first track, at
// pulses), its division, one end of track per track at `endSeconds`.
inline std::vector<uint8_t> writtenByLibsmf(const std::vector<Note>& notes, int tracks, int ppqn,
                                            const std::vector<std::pair<int, int>>& tempos, double endSeconds) {
    namespace fs = std::filesystem;
    smf_t* smf = smf_new();
    EXPECT_EQ(smf_set_ppqn(smf, ppqn), 0);
    std::vector<smf_track_t*> t;
    for (int i = 0; i < tracks; ++i) {
        t.push_back(smf_track_new());
        smf_add_track(smf, t.back());
    }
    for (auto [pulses, usPerQuarter] : tempos) {
        uint8_t tempo[6] = {
            0xFF, 0x51, 0x03, uint8_t(usPerQuarter >> 16), uint8_t(usPerQuarter >> 8), uint8_t(usPerQuarter)};
        smf_track_add_event_pulses(t[0], smf_event_new_from_pointer(tempo, 6), pulses);
    }
    for (const Note& n : notes) {
        smf_event_t* e = smf_event_new_from_pointer(const_cast<uint8_t*>(n.message.data()), int(n.message.size()));
        smf_track_add_event_seconds(t[size_t(n.track)], e, n.seconds);
    }
    for (auto* track : t) EXPECT_EQ(smf_track_add_eot_seconds(track, endSeconds), 0);
    fs::path file = fs::temp_directory_path() / ("lumorix-midi-test-" + std::to_string(::getpid()) + ".mid");
    EXPECT_EQ(smf_save(smf, file.c_str()), 0);
    smf_delete(smf);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(studio::readFile(file.string(), bytes, error)) << error;
    fs::remove(file);
    return bytes;
}

}  // namespace midi_test
