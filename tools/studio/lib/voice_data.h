// Creative Voice data as the show's voice driver plays it: block streams (the
// part of a .VOC file after its 26-byte header) written from and read back to
// 8-bit unsigned PCM, .VOC files, and the driver file "CT-VOICE.DRV" itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace studio {

// The routine number behind the driver image's entry trap; the virtual PC runs
// its built-in voice driver under the same number (pc::kVoiceDriverTrap).
inline constexpr uint16_t kVoiceDriverTrap = 0x0C56;

// The largest body a written sound block gets: its length then fits 16 bits.
inline constexpr size_t kMaxSoundBlockBody = 65535;

// The time constant for a mono rate: 256 - 1000000 / rate, the quotient rounded
// to the nearest whole number. None when that quotient is above 256 (rates
// below 3899 Hz) or below 10 (the voice driver plays at most 100 kHz).
std::optional<uint8_t> timeConstantFor(uint32_t rateHz);
// The rate a time constant plays at: 1000000 / (256 - tc).
double rateOfTimeConstant(uint8_t timeConstant);

// A block stream: the PCM in type 1 blocks (time constant for `rateHz`, pack 0),
// each body at most `maxBody` bytes, then the terminator. Fails (nothing, with
// a message) for a rate without a time constant, no samples, or a block size
// below 3.
std::optional<std::vector<uint8_t>> voiceBlocks(std::span<const uint8_t> pcm, uint32_t rateHz, std::string& error,
                                                size_t maxBody = kMaxSoundBlockBody);

// A block stream that plays `leadIn` once and then `loop` over and over until
// output is stopped: a type 1 block, a repeat block with the count FFFFh, a
// type 1 block, the end of the repeat and the terminator. Fails when it would
// not fit a chunk of 65535 bytes.
std::optional<std::vector<uint8_t>> loopingVoiceBlocks(std::span<const uint8_t> leadIn, std::span<const uint8_t> loop,
                                                       uint32_t rateHz, std::string& error);

// What a block stream holds: its 8-bit unsigned mono PCM, every sound block once
// in order (silence as 80h samples, repeats played once, markers and text
// skipped).
struct VoicePcm {
    std::vector<uint8_t> samples;
    double rateHz = 0;         // of the first sound block
    uint8_t timeConstant = 0;  // of the first type 1 block (0 when none)
    size_t bytes = 0;          // of the stream, the terminator included
    size_t blocks = 0;         // the terminator included
};
// Reads a block stream. Fails for what the driver would not play to the end:
// no terminator within the data, a block running past it or too short for its
// fields, an unknown type, a packing other than 8-bit PCM, sound blocks of
// different rates, stereo or 16-bit data.
std::optional<VoicePcm> readVoiceBlocks(std::span<const uint8_t> stream, std::string& error);

// The block stream of a .VOC file: its header ("Creative Voice File", 1Ah, the
// offset of the first block, version and check word) checked and skipped.
std::optional<std::vector<uint8_t>> vocBlockStream(std::span<const uint8_t> file, std::string& error);
bool readVocFile(const std::string& path, std::vector<uint8_t>& stream, std::string& error);
// A version 1.10 .VOC file around a block stream.
std::vector<uint8_t> vocFile(std::span<const uint8_t> stream);

// The bytes of "CT-VOICE.DRV": a short jump at byte 0 over "CT-VOICE" (bytes 3
// to 10) to the entry trap (FEh 38h, kVoiceDriverTrap), then the driver's name.
std::vector<uint8_t> driverImage();

}  // namespace studio
