// Standard MIDI files (.mid), read for the notes they play.
//
// The file: a header chunk "MThd" (format 0 or 1, the number of tracks, the
// division: ticks per quarter note, or SMPTE frames a second and ticks per
// frame), then chunks of their type and 32-bit length; "MTrk" chunks hold a
// track each, other chunks are passed over. A track is events, each a delta
// time (a variable-length number of at most four bytes) and a channel message
// (with running status), a system exclusive message (F0h, F7h: a length and
// its bytes) or a meta event (FFh, its type, a length and its bytes: 51h sets
// the tempo, 2Fh ends the track).
//
// Every length is checked against what holds it (the file, the chunk, the
// track) before a byte of it is read: a file that breaks a rule is refused with
// the offset where it does, never read past its end. The tempo map (from any
// track, 120 beats a minute until the first) turns ticks into seconds. Format 2
// (separate patterns, not one piece) is refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace studio {

// A MIDI file may be this large (a loop of a few seconds takes a few KB).
inline constexpr size_t kMaxMidiFileBytes = 1 << 20;

struct MidiEvent {
    double seconds = 0;
    uint8_t status = 0, data1 = 0, data2 = 0;  // data2 0 for a message of one data byte
};

struct MidiSequence {
    // The channel messages of every track in time order (at one time, by track
    // and then as the track has them).
    std::vector<MidiEvent> events;
    // The time of the last event of any track (its end of track, usually).
    double lengthSeconds = 0;
};

// Nothing, with the reason and the offset in `error`, for a file that is not a
// standard MIDI file of format 0 or 1.
std::optional<MidiSequence> parseMidi(std::span<const uint8_t> file, std::string& error);

}  // namespace studio
