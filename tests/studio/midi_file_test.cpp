// Standard MIDI files: read as libsmf (another tool, here only a writer and a
// reference) reads the files it writes, and every file that breaks a length or
// a rule refused with where it does, never read past its end.
#include <gtest/gtest.h>
#include <smf.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "content/midi_file.h"
#include "lib/datafile_writer.h"
#include "midi_support.h"

namespace studio {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using midi_test::Note;
using midi_test::writtenByLibsmf;

// libsmf's reading of its own file: every channel message with its time, in
// time order, at one time by track and then as the track has them (libsmf's
// own order across tracks is not always by time: a later track's event can
// come before an earlier time of another).
std::vector<MidiEvent> readByLibsmf(const Bytes& bytes, double& length) {
    smf_t* smf = smf_load_from_memory(bytes.data(), int(bytes.size()));
    std::vector<std::pair<int, MidiEvent>> read;
    if (!smf) return {};
    length = smf_get_length_seconds(smf);
    for (int t = 1; t <= smf->number_of_tracks; ++t) {
        smf_track_t* track = smf_get_track_by_number(smf, t);
        for (int i = 1; i <= track->number_of_events; ++i) {
            smf_event_t* e = smf_track_get_event_by_number(track, i);
            if (smf_event_is_metadata(e) || smf_event_is_sysex(e) || e->midi_buffer_length < 2) continue;
            read.push_back({t,
                            {e->time_seconds, e->midi_buffer[0], e->midi_buffer[1],
                             uint8_t(e->midi_buffer_length > 2 ? e->midi_buffer[2] : 0)}});
        }
    }
    smf_delete(smf);
    std::stable_sort(read.begin(), read.end(),
                     [](const auto& a, const auto& b) { return a.second.seconds < b.second.seconds - 1e-9; });
    std::vector<MidiEvent> out;
    for (auto& [track, e] : read) out.push_back(e);
    return out;
}

TEST(MidiFile, ReadsWhatLibsmfWritesAsLibsmfReadsIt) {
    struct Case {
        const char* what;
        std::vector<Note> notes;
        int tracks, ppqn;
        std::vector<std::pair<int, int>> tempos;
        double end;
    };
    std::vector<Note> tune;
    for (int k = 0; k < 12; ++k) {
        tune.push_back({0, 0.25 * k, {0x90, uint8_t(48 + k), 100}});
        tune.push_back({0, 0.25 * k + 0.2, {0x80, uint8_t(48 + k), 0}});
    }
    std::vector<Note> band = tune;
    for (int k = 0; k < 6; ++k) {
        band.push_back({1, 0.5 * k, {0xC1, uint8_t(k)}});  // a program change: one data byte
        band.push_back({1, 0.5 * k, {0x91, 36, 90}});
        band.push_back({2, 0.5 * k + 0.25, {0xB9, 7, 100}});
        band.push_back({2, 0.5 * k + 0.25, {0x99, 42, 80}});
    }
    const Case cases[] = {
        {"one track at 120 beats a minute", tune, 1, 96, {}, 3.0},
        {"three tracks, notes at the same times", band, 3, 480, {}, 3.0},
        {"tempo changes", tune, 1, 96, {{0, 600000}, {192, 300000}, {500, 1000000}}, 4.0},
        {"a tempo change under three tracks", band, 3, 192, {{96, 400000}}, 3.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = writtenByLibsmf(c.notes, c.tracks, c.ppqn, c.tempos, c.end);
        double libsmfLength = 0;
        std::vector<MidiEvent> expected = readByLibsmf(file, libsmfLength);
        ASSERT_FALSE(expected.empty());
        std::string error;
        auto seq = parseMidi(file, error);
        ASSERT_TRUE(seq) << error;
        EXPECT_NEAR(seq->lengthSeconds, libsmfLength, 1e-6);
        ASSERT_EQ(seq->events.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("event " + std::to_string(i));
            EXPECT_NEAR(seq->events[i].seconds, expected[i].seconds, 1e-6);
            EXPECT_EQ(seq->events[i].status, expected[i].status);
            EXPECT_EQ(seq->events[i].data1, expected[i].data1);
            EXPECT_EQ(seq->events[i].data2, expected[i].data2);
        }
    }
}

// A track of its own bytes, in a file of the given header.
Bytes midiFile(const Bytes& track, uint16_t format = 0, uint16_t tracks = 1, uint16_t division = 96) {
    Bytes f = {'M',
               'T',
               'h',
               'd',
               0,
               0,
               0,
               6,
               uint8_t(format >> 8),
               uint8_t(format),
               uint8_t(tracks >> 8),
               uint8_t(tracks),
               uint8_t(division >> 8),
               uint8_t(division)};
    Bytes head = {'M',
                  'T',
                  'r',
                  'k',
                  uint8_t(track.size() >> 24),
                  uint8_t(track.size() >> 16),
                  uint8_t(track.size() >> 8),
                  uint8_t(track.size())};
    f.insert(f.end(), head.begin(), head.end());
    f.insert(f.end(), track.begin(), track.end());
    return f;
}

TEST(MidiFile, RunningStatusSmpteTimeAndTheEndOfTrackAsTheFileHasThem) {
    // Running status (the second note without its status byte), a system
    // exclusive message and a text event between, the end of track at 192.
    Bytes track = {0x00, 0x90, 60,  100,  0x60, 62, 100, 0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 0xFF, 0x01,
                   0x02, 'h',  'i', 0x60, 0x80, 60, 0,   0x00, 0xFF, 0x2F, 0x00, 0x55, 0x90, 1,    1};
    std::string error;
    auto seq = parseMidi(midiFile(track), error);
    ASSERT_TRUE(seq) << error;
    ASSERT_EQ(seq->events.size(), 3u);
    EXPECT_EQ(seq->events[1].status, 0x90);
    EXPECT_EQ(seq->events[1].data1, 62);
    EXPECT_NEAR(seq->events[1].seconds, 0.5, 1e-9);  // 96 ticks, a quarter note at 120 beats a minute
    EXPECT_NEAR(seq->events[2].seconds, 1.0, 1e-9);
    EXPECT_NEAR(seq->lengthSeconds, 1.0, 1e-9);  // what follows the end of track is not read
    // 25 frames a second of 40 ticks: a tick is a millisecond.
    auto smpte = parseMidi(midiFile({0x83, 0x60, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00}, 0, 1, 0xE728), error);
    ASSERT_TRUE(smpte) << error;
    EXPECT_NEAR(smpte->events[0].seconds, 0.48, 1e-9);
}

TEST(MidiFile, EveryLengthIsCheckedBeforeItIsRead) {
    struct Case {
        const char* what;
        Bytes file;
        const char* says;
    };
    const Bytes track = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    const Bytes good = midiFile(track);
    std::vector<Case> cases = {
        // The files of the report: a track that claims nothing and a stray byte,
        // and one that claims 64 bytes and holds three.
        {"an empty track and a stray byte",
         {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60, 'M', 'T', 'r', 'k', 0, 0, 0, 0, 0x64},
         "the file ends inside a chunk's header (offset 22)"},
        {"a track longer than the file",
         {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60, 'M', 'T', 'r', 'k', 0, 0, 0, 0x40, 0, 0x90, 0x3c},
         "claims 64 bytes; the file has 3 after its header"},
        {"no header", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60}, "does not start with an MThd header"},
        {"a header longer than the file", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 200, 0, 0, 0, 1, 0, 0x60},
         "the header's length (200)"},
        {"a header too short", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 2, 0, 0, 0, 1, 0, 0x60}, "the header's length (2)"},
        {"format 2", midiFile({0x00, 0xFF, 0x2F, 0x00}, 2), "format 2"},
        {"no ticks a beat", midiFile({0x00, 0xFF, 0x2F, 0x00}, 0, 1, 0), "0 ticks a quarter note"},
        {"an SMPTE rate of 23", midiFile({0x00, 0xFF, 0x2F, 0x00}, 0, 1, 0xE928), "SMPTE division"},
        {"more tracks named than held", midiFile({0x00, 0xFF, 0x2F, 0x00}, 1, 3), "names 3 tracks; the file holds 1"},
        {"cut inside the delta time", midiFile({0x81}), "ends inside a delta time"},
        {"a delta time of five bytes", midiFile({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 1, 1}),
         "delta time longer than four bytes"},
        {"cut inside a note", midiFile({0x00, 0x90, 60}), "ends inside a channel message"},
        {"a data byte first", midiFile({0x00, 60, 100}), "data byte without a status"},
        {"a status inside a note", midiFile({0x00, 0x90, 60, 0x80, 60, 0}), "cut short by a status byte"},
        {"a meta event longer than its track", midiFile({0x00, 0xFF, 0x01, 0x7F, 'a'}),
         "meta event of 127 bytes, with 1 left"},
        {"a meta length cut short", midiFile({0x00, 0xFF, 0x01, 0x81}), "ends inside a meta event's length"},
        {"a meta type cut off", midiFile({0x00, 0xFF}), "ends inside a meta event"},
        {"a system exclusive longer than its track", midiFile({0x00, 0xF0, 0x8F, 0xFF, 0x7F, 0xF7}),
         "system exclusive message of"},
        {"a tempo of two bytes", midiFile({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}), "tempo event of 2 bytes"},
        {"a tempo of nothing", midiFile({0x00, 0xFF, 0x51, 0x03, 0, 0, 0}), "tempo of 0 microseconds"},
        {"a system message", midiFile({0x00, 0xF8}), "system message (F8h)"},
    };
    // A file cut anywhere: its track's chunk claims more than is left.
    for (size_t n = 15; n < good.size(); ++n)
        cases.push_back({"the good file cut short", Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)),
                         n < 22 ? "the file ends inside a chunk's header" : "claims 12 bytes"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " (" + std::to_string(c.file.size()) + " bytes)");
        // In a block of its own size, so that a read past its end is a read
        // outside it for the sanitizer.
        std::vector<uint8_t> exact(c.file.begin(), c.file.end());
        exact.shrink_to_fit();
        std::string error;
        EXPECT_FALSE(parseMidi(exact, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // The track itself cut anywhere (its chunk's length says so): refused, or,
    // where the cut falls between two events, a track without its end.
    for (size_t n = 0; n < track.size(); ++n) {
        SCOPED_TRACE("the track cut to " + std::to_string(n) + " bytes");
        std::string error;
        auto seq = parseMidi(midiFile(Bytes(track.begin(), track.begin() + std::ptrdiff_t(n))), error);
        bool betweenEvents = n == 0 || n == 4 || n == 8;
        EXPECT_EQ(bool(seq), betweenEvents) << error;
        if (!seq) {
            EXPECT_NE(error.find("track 1 "), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace studio
