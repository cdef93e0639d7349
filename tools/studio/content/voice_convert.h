// Sound files (WAV, FLAC and the rest libsndfile reads) to the show's voice
// samples: mixed to mono, resampled with a windowed-sinc filter, 8-bit
// unsigned, with the ends taken to the midpoint so that a loop cannot click.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace studio {

// How the resampler's low-pass ends the band: its cutoff (the middle of the
// band edge) as a fraction of the lower Nyquist frequency, and the zero
// crossings of its sinc on each side (more make a steeper edge).
struct BandEdge {
    double cutoffFraction = 0.92;
    int zeroCrossings = 16;
};

// Samples -1..1 of a mono signal.
std::vector<double> resample(const std::vector<double>& in, double inRateHz, double outRateHz, BandEdge edge = {});
// The same for a loop: the signal goes on round the end into its start. Its
// length should be a whole number of output samples.
std::vector<double> resampleLoop(const std::vector<double>& in, double inRateHz, double outRateHz, BandEdge edge = {});

// PCM 0..255 with 128 as silence; both ends ramp to 128 over `edgeSamples`.
std::vector<uint8_t> toUnsigned8(const std::vector<double>& in, double gain, size_t edgeSamples);

struct SoundFile {
    std::vector<double> mono;
    double rateHz = 0;
};
// A sound file may be this large (ten minutes of CD sound are 100 MB).
inline constexpr uint64_t kMaxSoundFileBytes = 128 << 20;
// A regular file of at most kMaxSoundFileBytes, read whole, then decoded.
std::optional<SoundFile> readSoundFile(const std::string& path, std::string& error);
// 8-bit unsigned mono PCM (128 silence) as the bytes of a WAV file.
std::optional<std::vector<uint8_t>> wavFile(const std::vector<uint8_t>& pcm, int rateHz, std::string& error);

}  // namespace studio
