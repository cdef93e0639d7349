/*
 * Reads a standard MIDI file into channel messages timed in seconds. The header gives the meaning
 * of a tick, then each track chunk is read in turn into shared lists of messages and tempo
 * changes, still in ticks. Only when all tracks are in can the tempo map be built, since a tempo
 * in one track governs the others; it then turns ticks into seconds. The first fault ends the
 * parse with a message and no sequence.
 */
#include "content/midi_file.h"

#include <algorithm>
#include <cstring>

namespace studio {

namespace {

// The casts come before the shifts: a plain byte becomes a signed int, and 80h or more shifted by
// 24 would not fit it.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

constexpr uint32_t kDefaultTempoUs = 500000;  // a quarter note at 120 beats a minute

// What one track holds, in ticks.
struct TickedMessage {
    uint64_t tick;
    uint8_t status, data1, data2;
};
struct Tempo {
    uint64_t tick;
    uint32_t usPerQuarter;
};

// Reads the events of one track, bytes [at, end) of the file.
class TrackReader {
public:
    // Offsets count from the start of the file, so that messages can name them. The range must lie
    // within the file, which parseMidi checks first.
    TrackReader(std::span<const uint8_t> file, size_t at, size_t end, int track)
        : f_(file), at_(at), end_(end), track_(track) {}

    // Appends to lists shared by all tracks and raises lastTick to the latest tick seen, meta
    // events included, so a delay before the end of the track counts towards the length.
    bool read(std::vector<TickedMessage>& messages, std::vector<Tempo>& tempos, uint64_t& lastTick,
              std::string& error) {
        uint64_t tick = 0;
        // The last channel status, 0 for none. After 90 3C 40, a delta and then 3C 00 is another
        // 90h message.
        uint8_t running = 0;
        while (at_ < end_) {
            uint32_t delta = 0;
            if (!number(delta, "delta time", error)) return false;
            // A delta can have 28 bits, so a sum of many needs the 64-bit tick.
            tick += delta;
            lastTick = std::max(lastTick, tick);
            if (at_ >= end_) return fault("ends inside an event", error);
            // Kept so that a tempo fault can point at the event's first byte, not at its data.
            const size_t eventAt = at_;
            uint8_t b = f_[at_];
            if (b == 0xFF) {
                ++at_;
                if (at_ >= end_) return fault("ends inside a meta event", error);
                uint8_t type = f_[at_++];
                uint32_t length = 0;
                if (!number(length, "meta event's length", error) || !fits(length, "meta event", error)) return false;
                if (type == 0x51) {
                    if (length != 3) {
                        at_ = eventAt;
                        return fault("has a tempo event of " + std::to_string(length) + " bytes, not 3", error);
                    }
                    // Three bytes, high one first: 07 A1 20 is 500000, 120 beats a minute.
                    uint32_t us = uint32_t(f_[at_]) << 16 | uint32_t(f_[at_ + 1]) << 8 | f_[at_ + 2];
                    if (us == 0) {
                        at_ = eventAt;
                        return fault("has a tempo of 0 microseconds a beat", error);
                    }
                    tempos.push_back({tick, us});
                }
                at_ += length;
                // A meta event ends running status, so a data byte right after it is a fault.
                running = 0;
                if (type == 0x2F) return true;  // end of track; what follows in the chunk is not read
            } else if (b == 0xF0 || b == 0xF7) {
                ++at_;
                uint32_t length = 0;
                if (!number(length, "system exclusive length", error) ||
                    !fits(length, "system exclusive message", error))
                    return false;
                at_ += length;
                running = 0;
            } else {
                if (b >= 0xF0) return fault("has a system message (" + hex(b) + ") among its events", error);
                // A byte of 80h or more is a new status and is consumed; a lower one is already
                // the first data byte and stays for the loop below.
                if (b >= 0x80) {
                    running = b;
                    ++at_;
                } else if (!running) {
                    return fault("has a data byte without a status before it", error);
                }
                // The mask drops the channel and the bit that tells C0h from D0h, so both kinds
                // match.
                const int dataBytes = (running & 0xE0) == 0xC0 ? 1 : 2;  // program change, channel pressure: 1
                uint8_t data[2] = {0, 0};
                for (int i = 0; i < dataBytes; ++i) {
                    if (at_ >= end_) return fault("ends inside a channel message", error);
                    if (f_[at_] >= 0x80) return fault("has a channel message cut short by a status byte", error);
                    data[i] = f_[at_++];
                }
                // With one data byte the second stays 0.
                messages.push_back({tick, running, data[0], data[1]});
            }
        }
        return true;  // no end-of-track event: the track ends with its chunk
    }

private:
    static std::string hex(uint8_t b) {
        const char* digits = "0123456789ABCDEF";
        return std::string{digits[b >> 4], digits[b & 15], 'h'};
    }
    // Reports the current offset, so a caller that wants another place named moves it first. The
    // false it returns can be passed straight on.
    bool fault(const std::string& what, std::string& error) const {
        error = "track " + std::to_string(track_) + " " + what + " (offset " + std::to_string(at_) + ")";
        return false;
    }
    // A variable-length number: seven bits a byte, at most four bytes.
    bool number(uint32_t& out, const char* what, std::string& error) {
        // The top bit marks that more follows: 81 48 gives 1 * 128 + 72 = 200. Four bytes reach
        // 268435455.
        out = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_ >= end_) return fault(std::string("ends inside a ") + what, error);
            uint8_t b = f_[at_++];
            out = out << 7 | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        // Back onto the fourth byte, so that the message points into the number.
        --at_;
        return fault(std::string("has a ") + what + " longer than four bytes", error);
    }
    bool fits(uint32_t length, const char* what, std::string& error) const {
        // Must pass before the caller reads or skips the data, as nothing later checks those
        // bytes.
        if (length <= end_ - at_) return true;
        return fault(std::string("has a ") + what + " of " + std::to_string(length) + " bytes, with " +
                         std::to_string(end_ - at_) + " left in the track",
                     error);
    }

    std::span<const uint8_t> f_;
    size_t at_, end_;
    int track_;
};

}  // namespace

std::optional<MidiSequence> parseMidi(std::span<const uint8_t> file, std::string& error) {
    // 14 bytes are the chunk's 8-byte head and the 6 header bytes read below; this also keeps the
    // size minus 8 from wrapping.
    if (file.size() < 14 || std::memcmp(file.data(), "MThd", 4) != 0) {
        error = "not a standard MIDI file (it does not start with an MThd header)";
        return std::nullopt;
    }
    const uint32_t headerLength = be32(&file[4]);
    if (headerLength < 6 || headerLength > file.size() - 8) {
        error = "the header's length (" + std::to_string(headerLength) + ") does not fit the file";
        return std::nullopt;
    }
    const uint16_t format = be16(&file[8]), trackCount = be16(&file[10]), division = be16(&file[12]);
    if (format > 1) {
        error = "a MIDI file of format " + std::to_string(format) + "; the studio reads formats 0 and 1";
        return std::nullopt;
    }
    // Seconds a tick: SMPTE frames a second times ticks a frame, or ticks a
    // quarter note under the tempo of the moment.
    double smpteTickSeconds = 0;
    if (division & 0x8000) {
        // The high byte is the frame rate as a negative number: E7h is -25. With 40 ticks a frame
        // that makes 1000 ticks a second.
        int fps = -int(int8_t(division >> 8)), ticksPerFrame = division & 0xFF;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || ticksPerFrame == 0) {
            error = "the header's SMPTE division is not 24, 25, 29.97 or 30 frames a second of ticks";
            return std::nullopt;
        }
        smpteTickSeconds = 1.0 / ((fps == 29 ? 30000.0 / 1001.0 : fps) * ticksPerFrame);
    } else if (division == 0) {
        error = "the header gives 0 ticks a quarter note";
        return std::nullopt;
    }

    std::vector<TickedMessage> ticked;
    std::vector<Tempo> tempos;
    uint64_t lastTick = 0;
    int tracks = 0;
    // Uses the stated header length, so extra header bytes are passed over.
    size_t at = 8 + headerLength;
    while (at < file.size()) {
        if (file.size() - at < 8) {
            error = "the file ends inside a chunk's header (offset " + std::to_string(at) + ")";
            return std::nullopt;
        }
        const uint32_t length = be32(&file[at + 4]);
        if (length > file.size() - at - 8) {
            error = "the chunk at offset " + std::to_string(at) + " claims " + std::to_string(length) +
                    " bytes; the file has " + std::to_string(file.size() - at - 8) + " after its header";
            return std::nullopt;
        }
        // Chunks of other kinds are skipped and not counted as tracks.
        if (std::memcmp(&file[at], "MTrk", 4) == 0) {
            ++tracks;
            TrackReader track(file, at + 8, at + 8 + length, tracks);
            if (!track.read(ticked, tempos, lastTick, error)) return std::nullopt;
        }
        at += 8 + size_t(length);
    }
    if (tracks != trackCount) {
        error = "the header names " + std::to_string(trackCount) + " tracks; the file holds " + std::to_string(tracks);
        return std::nullopt;
    }

    // The tempo map: a change at a tick holds until the next one (the last of
    // several at one tick wins).
    std::stable_sort(tempos.begin(), tempos.end(), [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
    struct Segment {
        uint64_t tick;
        double seconds, tickSeconds;
    };
    // A segment at tick 0 means that every tick has one at or before it. SMPTE time needs no
    // other, as tempo does not affect it.
    std::vector<Segment> map = {{0, 0.0, smpteTickSeconds ? smpteTickSeconds : kDefaultTempoUs * 1e-6 / division}};
    if (!smpteTickSeconds)
        for (const Tempo& t : tempos) {
            Segment& last = map.back();
            // The time up to the change runs at the old tempo. At 480 ticks a quarter, a change at
            // tick 960 from 500000 to 250000 starts a segment at 1.0 s, and tick 1440 falls at
            // 1.25 s.
            double seconds = last.seconds + double(t.tick - last.tick) * last.tickSeconds;
            double tickSeconds = t.usPerQuarter * 1e-6 / division;
            if (t.tick == last.tick) last.tickSeconds = tickSeconds;
            else map.push_back({t.tick, seconds, tickSeconds});
        }
    auto secondsAt = [&map](uint64_t tick) {
        // Finds the first segment that starts after the tick; the one before it holds. A tick
        // right on a change belongs to the new segment.
        auto it =
            std::upper_bound(map.begin(), map.end(), tick, [](uint64_t t, const Segment& s) { return t < s.tick; });
        const Segment& s = *(it - 1);
        return s.seconds + double(tick - s.tick) * s.tickSeconds;
    };

    // Track by track as read, so that a stable sort by tick keeps the order of
    // the tracks, and of each track's events, at one tick.
    std::stable_sort(ticked.begin(), ticked.end(),
                     [](const TickedMessage& a, const TickedMessage& b) { return a.tick < b.tick; });
    MidiSequence out;
    out.events.reserve(ticked.size());
    for (const TickedMessage& m : ticked) out.events.push_back({secondsAt(m.tick), m.status, m.data1, m.data2});
    out.lengthSeconds = secondsAt(lastTick);
    return out;
}

}  // namespace studio
