#include "content/voice_convert.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace studio {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kZeroCrossings = 16;
}

std::vector<double> resample(const std::vector<double>& in, double inRateHz, double outRateHz) {
    if (in.empty() || inRateHz <= 0 || outRateHz <= 0) return {};
    if (inRateHz == outRateHz) return in;
    size_t count = size_t(std::floor(double(in.size()) * outRateHz / inRateHz));
    std::vector<double> out(count, 0.0);
    // Low-pass below the lower of the two Nyquist frequencies.
    double cutoff = 0.92 * std::min(1.0, outRateHz / inRateHz);  // in cycles per input sample, times 2
    double halfWidth = kZeroCrossings / cutoff;                   // input samples each side
    for (size_t n = 0; n < count; ++n) {
        double x = double(n) * inRateHz / outRateHz;
        long lo = long(std::ceil(x - halfWidth)), hi = long(std::floor(x + halfWidth));
        double sum = 0, weights = 0;
        for (long k = std::max(0L, lo); k <= std::min(long(in.size()) - 1, hi); ++k) {
            double d = x - double(k);
            double arg = d * cutoff;
            double sinc = std::abs(arg) < 1e-9 ? 1.0 : std::sin(kPi * arg) / (kPi * arg);
            double w = 0.42 + 0.5 * std::cos(kPi * d / halfWidth) + 0.08 * std::cos(2 * kPi * d / halfWidth);  // Blackman
            sum += in[size_t(k)] * sinc * w;
            weights += sinc * w;
        }
        out[n] = weights != 0 ? sum / weights : 0.0;
    }
    return out;
}

std::vector<uint8_t> toUnsigned8(const std::vector<double>& in, double gain, size_t edgeSamples) {
    std::vector<uint8_t> out(in.size());
    size_t len = in.size();
    for (size_t i = 0; i < len; ++i) {
        double x = std::clamp(in[i] * gain, -1.0, 1.0);
        size_t edge = std::min({i, len - 1 - i, edgeSamples});
        if (edge < edgeSamples) x *= 0.5 - 0.5 * std::cos(kPi * double(edge) / double(edgeSamples));
        out[i] = uint8_t(std::clamp<long>(128 + std::lround(x * 127.0), 0, 255));
    }
    return out;
}

std::optional<SoundFile> readSoundFile(const std::string& path, std::string& error) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return std::nullopt;
    }
    if (info.channels < 1 || info.samplerate <= 0 || info.frames < 0 || info.frames > 48000LL * 600) {
        sf_close(f);
        error = path + ": not a sound file this tool takes (at most ten minutes)";
        return std::nullopt;
    }
    std::vector<double> interleaved(size_t(info.frames) * size_t(info.channels));
    sf_count_t got = sf_readf_double(f, interleaved.data(), info.frames);
    sf_close(f);
    SoundFile s;
    s.rateHz = info.samplerate;
    s.mono.resize(size_t(std::max<sf_count_t>(0, got)));
    for (size_t i = 0; i < s.mono.size(); ++i) {
        double sum = 0;
        for (int c = 0; c < info.channels; ++c) sum += interleaved[i * size_t(info.channels) + size_t(c)];
        s.mono[i] = sum / info.channels;
    }
    if (s.mono.empty()) {
        error = path + " holds no samples";
        return std::nullopt;
    }
    return s;
}

}  // namespace studio
