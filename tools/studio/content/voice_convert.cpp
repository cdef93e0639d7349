#include "content/voice_convert.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace studio {

namespace {
constexpr double kPi = 3.14159265358979323846;
}  // namespace

namespace {

// A windowed-sinc resampling; the input is given by `input(k, v)`, which puts
// sample k in v or answers false when there is none (the weights are then
// taken over the samples there are).
class Resampler {
public:
    Resampler(double inRateHz, double outRateHz, BandEdge edge) : step_(inRateHz / outRateHz) {
        // Low-pass below the lower of the two Nyquist frequencies.
        cutoff_ = edge.cutoffFraction * std::min(1.0, outRateHz / inRateHz);  // in cycles per input sample, times 2
        halfWidth_ = edge.zeroCrossings / cutoff_;                            // input samples each side
        // A whole number of input samples an output sample: one set of taps serves all.
        if (step_ == std::floor(step_)) {
            for (long k = -long(std::floor(halfWidth_)); k <= long(std::floor(halfWidth_)); ++k)
                taps_.push_back(tap(-double(k)));
        }
    }

    template <typename At>
    double at(size_t n, At input) const {
        double x = double(n) * step_;
        long lo = long(std::ceil(x - halfWidth_)), hi = long(std::floor(x + halfWidth_));
        double sum = 0, weights = 0;
        for (long k = lo; k <= hi; ++k) {
            double v = 0;
            if (!input(k, v)) continue;
            double w = taps_.empty() ? tap(x - double(k)) : taps_[size_t(k - lo)];
            sum += v * w;
            weights += w;
        }
        return weights != 0 ? sum / weights : 0.0;
    }

private:
    // The weight of an input sample `d` input samples before the output's place.
    double tap(double d) const {
        double arg = d * cutoff_;
        double sinc = std::abs(arg) < 1e-9 ? 1.0 : std::sin(kPi * arg) / (kPi * arg);
        double w = 0.42 + 0.5 * std::cos(kPi * d / halfWidth_) + 0.08 * std::cos(2 * kPi * d / halfWidth_);  // Blackman
        return sinc * w;
    }
    double step_, cutoff_ = 0, halfWidth_ = 0;
    std::vector<double> taps_;
};

}  // namespace

std::vector<double> resample(const std::vector<double>& in, double inRateHz, double outRateHz, BandEdge edge) {
    if (in.empty() || inRateHz <= 0 || outRateHz <= 0) return {};
    if (inRateHz == outRateHz) return in;
    size_t count = size_t(std::floor(double(in.size()) * outRateHz / inRateHz));
    std::vector<double> out(count, 0.0);
    const long size = long(in.size());
    Resampler r(inRateHz, outRateHz, edge);
    for (size_t n = 0; n < count; ++n)
        out[n] = r.at(n, [&](long k, double& v) {
            if (k < 0 || k >= size) return false;
            v = in[size_t(k)];
            return true;
        });
    return out;
}

std::vector<double> resampleLoop(const std::vector<double>& in, double inRateHz, double outRateHz, BandEdge edge) {
    if (in.empty() || inRateHz <= 0 || outRateHz <= 0) return {};
    size_t count = size_t(std::llround(double(in.size()) * outRateHz / inRateHz));
    std::vector<double> out(count, 0.0);
    const long size = long(in.size());
    Resampler r(inRateHz, outRateHz, edge);
    for (size_t n = 0; n < count; ++n)
        out[n] = r.at(n, [&](long k, double& v) {
            v = in[size_t(((k % size) + size) % size)];
            return true;
        });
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
