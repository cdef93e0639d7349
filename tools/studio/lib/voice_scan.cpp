/*
 * Walks the framing of a voice block stream and, on top of that walk, builds a report for listing
 * and checking. walkVoiceBlocks finds each block's bounds and hands it to a callback;
 * scanVoiceBlocks is such a callback plus a summary of format, duration and problems. Faults
 * inside a block are collected and the scan goes on, while an unknown type or broken framing ends
 * it. describeVoiceBlocks then turns the scan's block list into one line of text.
 */
#include "lib/voice_scan.h"

#include <cstring>

namespace studio {

namespace {

uint16_t word(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t dword(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

double rateFromTimeConstant(uint8_t tc) { return 1000000.0 / double(256 - tc); }

const char* typeName(uint8_t type) {
    switch (type) {
        case 0: return "end";
        case 1: return "sound";
        case 2: return "continuation";
        case 3: return "silence";
        case 4: return "marker";
        case 5: return "text";
        case 6: return "repeat";
        case 7: return "end of repeat";
        case 8: return "extended";
        case 9: return "sound (new format)";
        default: return "unknown";
    }
}

// The bytes a block needs at least, by type.
size_t minimumLength(uint8_t type) {
    // The scan relies on these before it reads a body. Text needs one byte so that its last byte
    // exists; types not listed may be empty.
    switch (type) {
        case 1: return 2;
        case 3: return 3;
        case 4: return 2;
        case 5: return 1;
        case 6: return 2;
        case 8: return 4;
        case 9: return 12;
        default: return 0;
    }
}

}  // namespace

VoiceScan scanVoiceBlocks(const uint8_t* chunk, size_t size) {
    VoiceScan s;
    auto problem = [&](size_t offset, std::string message) { s.problems.push_back({offset, std::move(message)}); };
    static const char kFileHeader[] = "Creative Voice File";
    // Compares 19 characters, without the literal's closing zero. Scanning on would take the
    // letter C (67) for a block type, so this is the one problem reported.
    if (size >= sizeof kFileHeader - 1 && std::memcmp(chunk, kFileHeader, sizeof kFileHeader - 1) == 0) {
        problem(0, "starts with a .VOC file header; a voice chunk holds only the data blocks that follow it");
        return s;
    }

    // What later blocks play at: set by type 1, 8 and 9 blocks.
    double rate = 0;
    // Kept with `rate` across blocks, because a continuation block has no format fields and takes
    // both from the sound before it.
    double samplesPerByte = 1;
    bool haveSound = false;
    bool extendedPending = false;
    double extendedRate = 0;
    int openRepeats = 0;
    VoiceStreamWalk walk = walkVoiceBlocks(chunk, size, [&](const VoiceBlockBody& block) {
        VoiceBlock b;
        b.offset = block.offset;
        b.type = block.type;
        b.length = block.length;
        const size_t pos = b.offset;
        if (b.type == 0) {
            s.blocks.push_back(b);
            s.terminated = true;
            s.endOffset = pos + 1;
            return true;
        }
        // Unknown types are reported but not added to `blocks`, so typeName and the summary see
        // types 0 to 9 only.
        if (b.type > 9) {
            problem(pos, "unknown block type " + std::to_string(b.type));
            return false;
        }
        s.blocks.push_back(b);
        const uint8_t* p = block.body;
        // The block is listed but its fields are not read. The walk goes on, since the length,
        // though too small, still leads to the next block.
        if (b.length < minimumLength(b.type)) {
            problem(pos, std::string("a ") + typeName(b.type) + " block needs at least " +
                             std::to_string(minimumLength(b.type)) + " bytes, this one has " +
                             std::to_string(b.length));
            return true;
        }
        switch (b.type) {
            case 1: {
                uint8_t pack = p[1];
                if (pack > 3) problem(pos, "a sound block with unknown packing " + std::to_string(pack));
                // A pending extended rate wins over the block's own constant and is used up here,
                // so a later type 1 block returns to its own.
                rate = extendedPending ? extendedRate : rateFromTimeConstant(p[0]);
                // Packed data holds several samples per byte: a body of 1002 bytes with packing 1
                // at 8000 Hz lasts 1000 * 2 / 8000 = 0.25 s. An unknown packing, reported above,
                // is counted like 3.
                samplesPerByte = pack == 0 ? 1 : pack == 1 ? 2 : pack == 2 ? 3 : 4;
                if (!haveSound) {
                    // Rounded to whole hertz: constant 196 gives 16666.67, shown as 16667. Only
                    // the first sound block fills these fields; later ones still change the rate
                    // used for timing.
                    s.rateHz = uint32_t(rate + 0.5);
                    s.bits = 8;
                    s.channels = 1;
                    s.adpcm = pack != 0;
                }
                haveSound = true;
                extendedPending = false;
                if (rate > 0) s.seconds += double(b.length - 2) * samplesPerByte / rate;
                break;
            }
            case 2:
                if (!haveSound) problem(pos, "a continuation block before any sound block");
                else if (rate > 0) s.seconds += double(b.length) * samplesPerByte / rate;
                break;
            case 3: {
                // Silence is timed by its own constant and leaves `rate` alone, so a continuation
                // after it still plays at the sound's rate. A length field of 7999 with constant
                // 131 is 8000 / 8000 = 1 s.
                double r = rateFromTimeConstant(p[2]);
                s.seconds += double(word(p) + 1) / r;
                break;
            }
            case 5:
                if (p[b.length - 1] != 0) problem(pos, "a text block without its closing zero byte");
                break;
            case 6: ++openRepeats; break;
            case 7:
                // The count stays at 0 for an unmatched end, so one stray block does not upset the
                // pairs after it. Repeats do not multiply `seconds`.
                if (openRepeats == 0) problem(pos, "an end-of-repeat block without a repeat block before it");
                else --openRepeats;
                break;
            case 8: {
                uint16_t tc = word(p);
                unsigned channels = p[3] ? 2 : 1;
                extendedRate = 256000000.0 / double(65536 - tc) / channels;
                // Adds no time itself; the rate waits for the next type 1 block.
                extendedPending = true;
                break;
            }
            case 9: {
                uint32_t r = dword(p);
                unsigned bits = p[4], channels = p[5];
                uint16_t format = word(p + 6);
                // Both values are divisors below. Leaving the case here keeps the rate of the
                // earlier sound for later blocks.
                if (r == 0 || channels == 0) {
                    problem(pos, "a sound block with a rate or channel count of 0");
                    break;
                }
                // Format 0 is accepted with 8 bits only and format 4 with 16 only; the other
                // listed formats pass with any bit count. Even a reported format is still timed.
                if (!(format == 0 && bits == 8) && !(format == 4 && bits == 16) && format != 1 && format != 2 &&
                    format != 3 && format != 6 && format != 7 && format != 0x200)
                    problem(pos, "a sound block with format " + std::to_string(format) + " and " +
                                     std::to_string(bits) + " bits, which no player knows");
                rate = double(r);
                // A bit count of 0 is taken as 8 to keep the divisor above zero. 16 bits in two
                // channels make 4 bytes per sample, so a body of 176412 bytes at 44100 Hz lasts
                // 176400 / 4 / 44100 = 1 s.
                double bytesPerSample = double(bits ? bits : 8) / 8.0 * channels;
                samplesPerByte = 1.0 / bytesPerSample;
                if (!haveSound) {
                    s.rateHz = r;
                    s.bits = bits;
                    s.channels = channels;
                    s.adpcm = format != 0 && format != 4;
                }
                haveSound = true;
                s.seconds += double(b.length - 12) * samplesPerByte / rate;
                break;
            }
            default: break;
        }
        return true;
    });
    switch (walk.end) {
        case VoiceStreamEnd::kNoTerminator:
            problem(size, "the blocks reach the end of the chunk without an end block (type 0)");
            break;
        case VoiceStreamEnd::kHeaderCut:
            problem(walk.offset, std::string("the header of a ") + typeName(walk.type) + " block (type " +
                                     std::to_string(walk.type) + ") is cut short by the end of the chunk");
            break;
        case VoiceStreamEnd::kBodyCut:
            // The subtraction cannot wrap: kBodyCut is returned only after all four header bytes
            // were found.
            problem(walk.offset, "a block of type " + std::to_string(walk.type) + " claims " +
                                     std::to_string(walk.length) + " bytes; the chunk has only " +
                                     std::to_string(size - walk.offset - 4) + " after its header");
            break;
        case VoiceStreamEnd::kTerminated:
        // A stopped walk needs no message, as the callback reported the unknown type before it
        // answered false.
        case VoiceStreamEnd::kStopped: break;
    }
    return s;
}

// For the nine bytes 01 04 00 00 83 00 80 80 00 it visits a type 1 block at 0 with a 4-byte body,
// moves to 8, visits the terminator there and returns kTerminated with offset 8.
VoiceStreamWalk walkVoiceBlocks(const uint8_t* data, size_t size,
                                const std::function<bool(const VoiceBlockBody&)>& visit) {
    size_t pos = 0;
    while (true) {
        // Also the answer for empty data, so `data` is not read when `size` is 0.
        if (pos >= size) return {VoiceStreamEnd::kNoTerminator, size, 0, 0};
        VoiceBlockBody b;
        b.offset = pos;
        b.type = data[pos];
        // Must come before the header test: the terminator is a single byte and may be the last
        // one. The visitor's answer is ignored for it.
        if (b.type == 0) {
            visit(b);
            return {VoiceStreamEnd::kTerminated, pos, 0, 0};
        }
        if (size - pos < 4) return {VoiceStreamEnd::kHeaderCut, pos, b.type, 0};
        b.length = size_t(data[pos + 1]) | (size_t(data[pos + 2]) << 8) | (size_t(data[pos + 3]) << 16);
        // Compared with what is left rather than by adding to `pos`, so a huge length cannot wrap.
        // It also keeps `pos` at or below `size`, on which the subtractions above depend.
        if (b.length > size - pos - 4) return {VoiceStreamEnd::kBodyCut, pos, b.type, b.length};
        b.body = data + pos + 4;
        if (!visit(b)) return {VoiceStreamEnd::kStopped, pos, b.type, b.length};
        // Moves on by at least the four header bytes, so empty bodies cannot stall the loop.
        pos += 4 + b.length;
    }
}

std::string describeVoiceBlocks(const VoiceScan& scan) {
    // Types in order of first appearance with their counts.
    std::vector<std::pair<uint8_t, int>> counts;
    // A linear search is enough for so few types. Blocks of types 1, 6, 1, 7, 0 give "2 x 1 sound,
    // 1 x 6 repeat, 1 x 7 end of repeat, 1 x 0 end"; an empty scan gives an empty string.
    for (auto& b : scan.blocks) {
        bool found = false;
        for (auto& c : counts)
            if (c.first == b.type) {
                ++c.second;
                found = true;
            }
        if (!found) counts.push_back({b.type, 1});
    }
    std::string out;
    for (auto& [type, n] : counts) {
        if (!out.empty()) out += ", ";
        out += std::to_string(n) + " x " + std::to_string(type) + " " + typeName(type);
    }
    return out;
}

}  // namespace studio
