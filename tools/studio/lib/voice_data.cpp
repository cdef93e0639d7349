/*
 * Builds and reads Creative Voice data in memory: PCM becomes a stream of typed blocks, a stream
 * becomes PCM again, and a .VOC header is put before a stream or checked and taken off. Both
 * writers get their rate byte from timeConstantFor before they emit anything. The reader leaves
 * block boundaries to walkVoiceBlocks and only interprets bodies, in a callback that gathers
 * samples and remembers the rate. Failures come back as an empty optional or false, with the
 * reason in `error`. It also builds the small driver image.
 */
#include "lib/voice_data.h"

#include "lib/datafile_writer.h"
#include "lib/voice_scan.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace studio {

namespace {

// The array holds 21 bytes, since the literal adds a closing zero; that is why compares and copies
// name 20 rather than use sizeof.
constexpr char kVocSignature[] = "Creative Voice File\x1A";  // 20 bytes
constexpr size_t kVocHeaderBytes = 26;
constexpr uint16_t kVocVersion = 0x010A;
constexpr const char kDriverSignature[] = "CT-VOICE";
constexpr const char kDriverName[] = "Lumorix voice driver 1.00";

uint16_t word(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each half is widened to 32 bits before the shift, so a set top bit never lands in a signed int.
uint32_t dword(const uint8_t* p) { return uint32_t(word(p)) | (uint32_t(word(p + 2)) << 16); }
void putWord(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// The sum is cut to 16 bits. For version 010Ah: the complement is FEF5h, plus 1234h is 11129h,
// stored as 1129h.
uint16_t vocCheck(uint16_t version) { return uint16_t(~version + 0x1234); }

std::string at(size_t offset) { return "block at byte " + std::to_string(offset) + ": "; }

}  // namespace

std::optional<uint8_t> timeConstantFor(uint32_t rateHz) {
    if (rateHz == 0) return std::nullopt;
    // Adding half the denominator's worth rounds to nearest in whole numbers. 11025 Hz gives
    // 2011025 / 22050 = 91, so the constant is 165, which plays at about 10989 Hz: the rate heard
    // can differ from the one asked for.
    uint64_t divisor = (2000000ull + rateHz) / (2ull * rateHz);  // 1000000 / rate, rounded
    // A divisor of 256 still fits, as constant 0; 257 would wrap to 255 in the byte and play far
    // too fast.
    if (divisor < 10 || divisor > 256) return std::nullopt;
    return uint8_t(256 - divisor);
}

double rateOfTimeConstant(uint8_t timeConstant) { return 1000000.0 / double(256 - timeConstant); }

std::optional<std::vector<uint8_t>> voiceBlocks(std::span<const uint8_t> pcm, uint32_t rateHz, std::string& error,
                                                size_t maxBody) {
    auto tc = timeConstantFor(rateHz);
    if (!tc) {
        error = "no time constant gives " + std::to_string(rateHz) + " Hz (3899 to 100000 Hz can be had)";
        return std::nullopt;
    }
    if (pcm.empty()) {
        error = "no samples to write";
        return std::nullopt;
    }
    // Two bytes of each body are fields, so 3 is the least that carries a sample and lets the loop
    // below advance. The upper bound is what the 24-bit length can state.
    if (maxBody < 3 || maxBody > 0xFFFFFF) {
        error = "a sound block's body must hold 3 to 16777215 bytes";
        return std::nullopt;
    }
    size_t perBlock = maxBody - 2;
    std::vector<uint8_t> out;
    // Six bytes per block (type, three of length, time constant, packing) and one for the
    // terminator; the block count is rounded up, so the vector does not grow in the loop.
    out.reserve(pcm.size() + (pcm.size() / perBlock + 1) * 6 + 1);
    for (size_t done = 0; done < pcm.size();) {
        // With the default body size, 100000 samples become blocks of 65533 and 34467 samples,
        // whose length fields say 65535 and 34469.
        size_t n = std::min(perBlock, pcm.size() - done);
        size_t length = n + 2;
        out.push_back(1);
        out.push_back(uint8_t(length));
        out.push_back(uint8_t(length >> 8));
        out.push_back(uint8_t(length >> 16));
        out.push_back(*tc);
        out.push_back(0);  // 8-bit unsigned PCM
        out.insert(out.end(), pcm.begin() + std::ptrdiff_t(done), pcm.begin() + std::ptrdiff_t(done + n));
        done += n;
    }
    out.push_back(0);
    return out;
}

// Unlike voiceBlocks, this never splits the PCM: the loop must be the one sound block between
// repeat and end of repeat. The size is tested once the stream is built.
std::optional<std::vector<uint8_t>> loopingVoiceBlocks(std::span<const uint8_t> leadIn, std::span<const uint8_t> loop,
                                                       uint32_t rateHz, std::string& error) {
    auto tc = timeConstantFor(rateHz);
    if (!tc) {
        error = "no time constant gives " + std::to_string(rateHz) + " Hz (3899 to 100000 Hz can be had)";
        return std::nullopt;
    }
    if (leadIn.empty() || loop.empty()) {
        error = "no samples to write";
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    auto header = [&](uint8_t type, size_t length) {
        out.push_back(type);
        out.push_back(uint8_t(length));
        out.push_back(uint8_t(length >> 8));
        out.push_back(uint8_t(length >> 16));
    };
    auto sound = [&](std::span<const uint8_t> pcm) {
        header(1, pcm.size() + 2);
        out.push_back(*tc);
        out.push_back(0);  // 8-bit unsigned PCM
        out.insert(out.end(), pcm.begin(), pcm.end());
    };
    sound(leadIn);
    // The repeat goes after the lead-in, so only the blocks from here to the type 7 block are
    // played again.
    header(6, 2);
    putWord(out, 0xFFFF);  // endless
    sound(loop);
    header(7, 0);
    out.push_back(0);
    // Framing takes 23 bytes, so lead-in and loop together may hold up to 65512 samples. The limit
    // covers the whole chunk here, not one body, and also rejects sizes whose length fields would
    // have been cut to 24 bits.
    if (out.size() > kMaxSoundBlockBody) {
        error = "a loop of " + std::to_string(loop.size()) + " samples makes a " + std::to_string(out.size()) +
                "-byte chunk, more than 65535";
        return std::nullopt;
    }
    return out;
}

// The callback answers false after filling `error`, which ends the walk as kStopped; samples
// gathered so far are then dropped with `v`. Data after the terminator is not looked at.
std::optional<VoicePcm> readVoiceBlocks(std::span<const uint8_t> stream, std::string& error) {
    VoicePcm v;
    const uint8_t* s = stream.data();
    size_t size = stream.size();
    bool haveRate = false, haveSound = false, haveTimeConstant = false, extended = false;
    double extendedRate = 0;
    auto fail = [&](size_t offset, const std::string& message) {
        error = at(offset) + message;
        return false;
    };
    // The first sound block fixes the rate, and later ones must match it, because the result has
    // one rate for all samples. The relative tolerance absorbs floating-point differences between
    // the type 1 and type 8 formulas.
    auto useRate = [&](size_t offset, double rate) -> bool {
        if (!haveRate) {
            v.rateHz = rate;
            haveRate = true;
            return true;
        }
        if (std::fabs(rate - v.rateHz) > 1e-6 * v.rateHz) {
            error = at(offset) + "plays at " + std::to_string(rate) + " Hz, the first sound block at " +
                    std::to_string(v.rateHz) + " Hz";
            return false;
        }
        return true;
    };
    VoiceStreamWalk walk = walkVoiceBlocks(s, size, [&](const VoiceBlockBody& block) {
        const size_t pos = block.offset;
        const uint8_t type = block.type;
        const size_t length = block.length;
        const uint8_t* body = block.body;
        ++v.blocks;
        if (type == 0) {
            v.bytes = pos + 1;
            return true;
        }
        // The walk guarantees only that the body lies inside the data. Each case must call this
        // before it reads fields, and before `body + n` is used as the start of a sample range.
        auto need = [&](size_t n) { return length >= n; };
        switch (type) {
            case 1: {
                if (!need(2)) return fail(pos, "a sound block needs a time constant and a packing byte");
                double rate = rateOfTimeConstant(body[0]);
                // A preceding type 8 block replaces this block's rate and packing, and holds for
                // one type 1 block only. Its packing was already tested there, hence the else.
                if (extended) {
                    rate = extendedRate;
                    extended = false;
                } else if (body[1] != 0) {
                    return fail(pos, "packing " + std::to_string(body[1]) + " is not 8-bit PCM");
                }
                if (!useRate(pos, rate)) return false;
                // Stored as written in the block, even when an extended block supplied the rate.
                if (!haveTimeConstant) v.timeConstant = body[0];
                haveTimeConstant = true;
                haveSound = true;
                v.samples.insert(v.samples.end(), body + 2, body + length);
                break;
            }
            case 2:
                if (!haveSound) return fail(pos, "a continuation block with no sound block before it");
                v.samples.insert(v.samples.end(), body, body + length);
                break;
            case 3: {
                if (!need(3)) return fail(pos, "a silence block needs a length and a time constant");
                // The length field is one less than the count. With 999 and constant 131 (8000 Hz)
                // the pause lasts 0.125 s, which in a 10000 Hz stream becomes 1250 samples. Before
                // any sound block has set a rate, the silence's own rate is used.
                double seconds = double(word(body) + 1) / rateOfTimeConstant(body[2]);
                double rate = haveRate ? v.rateHz : rateOfTimeConstant(body[2]);
                v.samples.insert(v.samples.end(), size_t(std::llround(seconds * rate)), uint8_t(0x80));
                break;
            }
            case 4:
                if (!need(2)) return fail(pos, "a marker block needs its word");
                break;
            case 5: break;
            case 6:
                if (!need(2)) return fail(pos, "a repeat block needs its count");
                break;
            case 7: break;
            case 8: {
                if (!need(4)) return fail(pos, "an extended block needs a time constant, packing and mode");
                if (body[2] != 0) return fail(pos, "packing " + std::to_string(body[2]) + " is not 8-bit PCM");
                if (body[3] != 0) return fail(pos, "stereo data; the show's samples are mono");
                // The 16-bit constant is a finer form of the 8-bit one, scaled by 256: 33536 (131
                // * 256) gives 256000000 / 32000 = 8000 Hz, as constant 131 does. The divisor is
                // at least 1.
                extendedRate = 256000000.0 / double(65536 - word(body));
                extended = true;
                break;
            }
            case 9: {
                if (!need(12)) return fail(pos, "a new-format sound block needs rate, bits, channels and format");
                // The rate is at bytes 0 to 3, bits at 4, channels at 5, the format word at 6;
                // bytes 8 to 11 are passed over and samples start at 12.
                if (word(body + 6) != 0 || body[4] != 8 || body[5] != 1)
                    return fail(pos, "only 8-bit unsigned mono data can be read back");
                if (!useRate(pos, double(dword(body)))) return false;
                haveSound = true;
                v.samples.insert(v.samples.end(), body + 12, body + length);
                break;
            }
            default: return fail(pos, "unknown block type " + std::to_string(type));
        }
        return true;
    });
    switch (walk.end) {
        case VoiceStreamEnd::kTerminated: return v;
        // The callback has already written the message, so it must not be replaced here.
        case VoiceStreamEnd::kStopped: break;
        case VoiceStreamEnd::kNoTerminator: error = "the data ends without an end block (type 0)"; break;
        case VoiceStreamEnd::kHeaderCut: error = at(walk.offset) + "its header runs past the end of the data"; break;
        case VoiceStreamEnd::kBodyCut:
            error = at(walk.offset) + "its " + std::to_string(walk.length) + " bytes run past the end of the data";
            break;
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> vocBlockStream(std::span<const uint8_t> file, std::string& error) {
    // The size test comes first: it covers the signature compare and the three header words at
    // bytes 20 to 25.
    if (file.size() < kVocHeaderBytes || std::memcmp(file.data(), kVocSignature, 20) != 0) {
        error = "not a Creative Voice file (no \"Creative Voice File\" header)";
        return std::nullopt;
    }
    uint16_t first = word(file.data() + 20), version = word(file.data() + 22), check = word(file.data() + 24);
    if (check != vocCheck(version)) {
        error = "the header's check word does not match its version";
        return std::nullopt;
    }
    // An offset equal to the file size passes and yields an empty stream. The blocks themselves
    // are not examined; that is left to readVoiceBlocks.
    if (first < kVocHeaderBytes || first > file.size()) {
        error = "the header's offset of the first block (" + std::to_string(first) + ") lies outside the file";
        return std::nullopt;
    }
    return std::vector<uint8_t>(file.begin() + first, file.end());
}

bool readVocFile(const std::string& path, std::vector<uint8_t>& stream, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes, error)) return false;
    // On failure `stream` keeps its old contents; it is assigned only once the header has passed.
    auto s = vocBlockStream(bytes, error);
    if (!s) {
        error = path + ": " + error;
        return false;
    }
    stream = std::move(*s);
    return true;
}

// The stream is copied as it is, so it must bring its own terminator.
std::vector<uint8_t> vocFile(std::span<const uint8_t> stream) {
    std::vector<uint8_t> out(kVocSignature, kVocSignature + 20);
    putWord(out, uint16_t(kVocHeaderBytes));
    putWord(out, kVocVersion);
    putWord(out, vocCheck(kVocVersion));
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

std::vector<uint8_t> driverImage() {
    // 0: EB 09, a short jump to byte 11; 2: free; 3-10: the signature;
    // 11: the entry trap; then the driver's name, for a person who looks.
    std::vector<uint8_t> out(15 + sizeof kDriverName);
    out[0] = 0xEB;
    // The displacement counts from the end of the two-byte jump: 2 + 9 = 11, where the trap
    // starts. Moving the trap means changing this byte too.
    out[1] = 0x09;
    out[2] = 0x00;
    std::memcpy(out.data() + 3, kDriverSignature, 8);
    out[11] = 0xFE;
    out[12] = 0x38;
    // Low byte first: 56h, then 0Ch.
    out[13] = uint8_t(kVoiceDriverTrap);
    out[14] = uint8_t(kVoiceDriverTrap >> 8);
    // sizeof includes the closing zero, which the image's size allows for.
    std::memcpy(out.data() + 15, kDriverName, sizeof kDriverName);
    return out;
}

}  // namespace studio
