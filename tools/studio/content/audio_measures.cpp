#include "content/audio_measures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "content/loudness.h"

namespace studio {

namespace {

// An in-place radix-2 FFT; the size is a power of two.
void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1.0;
            for (size_t k = 0; k < len / 2; ++k) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

size_t powerOfTwoAtLeast(size_t n) {
    size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

double sampleAt(std::span<const double> x, size_t i, bool circular) {
    if (x.empty()) return 0;
    if (circular) return x[i % x.size()];
    return i < x.size() ? x[i] : 0.0;
}

// The power spectrum of x (zero-padded to n, a power of two), each bin its
// share of x's mean square: bin k at k * rate / n, k < n. Under a Hann window
// (`hann`) what a band far from the strong ones holds is not drowned by what
// the edges of the stretch spread over every frequency; without it every
// sample counts alike.
std::vector<double> powerBins(std::span<const double> x, bool hann, size_t& n) {
    n = powerOfTwoAtLeast(x.size());
    std::vector<std::complex<double>> a(n);
    double windowPower = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        double w = hann ? 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (double(i) + 0.5) / double(x.size())) : 1.0;
        a[i] = x[i] * w;
        windowPower += w * w;
    }
    fft(a);
    std::vector<double> p(n);
    for (size_t k = 0; k < n; ++k) p[k] = windowPower > 0 ? std::norm(a[k]) / (double(n) * windowPower) : 0.0;
    return p;
}

}  // namespace

std::vector<double> powerSpectrum(std::span<const double> x, bool circular, size_t fftSize) {
    std::vector<double> p(fftSize / 2 + 1, 0.0);
    if (x.empty() || fftSize < 2) return p;
    std::vector<double> window(fftSize);
    for (size_t i = 0; i < fftSize; ++i)
        window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(fftSize));
    const size_t hop = fftSize / 2;
    const size_t span = circular ? x.size() : (x.size() >= fftSize ? x.size() - fftSize + 1 : 1);
    size_t count = 0;
    std::vector<std::complex<double>> a(fftSize);
    for (size_t start = 0; start < span; start += hop, ++count) {
        for (size_t i = 0; i < fftSize; ++i) a[i] = sampleAt(x, start + i, circular) * window[i];
        fft(a);
        for (size_t k = 0; k < p.size(); ++k) p[k] += std::norm(a[k]);
    }
    for (double& v : p) v /= double(count);
    return p;
}

double spectralCentroidHz(std::span<const double> spectrum, double rateHz) {
    if (spectrum.size() < 2) return 0;
    const double binHz = rateHz / (2.0 * double(spectrum.size() - 1));
    double weighted = 0, total = 0;
    for (size_t k = 0; k < spectrum.size(); ++k) {
        weighted += double(k) * binHz * spectrum[k];
        total += spectrum[k];
    }
    return total > 0 ? weighted / total : 0;
}

double bandShare(std::span<const double> spectrum, double rateHz, double loHz, double hiHz) {
    if (spectrum.size() < 2) return 0;
    const double binHz = rateHz / (2.0 * double(spectrum.size() - 1));
    double in = 0, total = 0;
    for (size_t k = 0; k < spectrum.size(); ++k) {
        double hz = double(k) * binHz;
        total += spectrum[k];
        if (hz >= loHz && hz < hiHz) in += spectrum[k];
    }
    return total > 0 ? in / total : 0;
}

double powerDb(double power) { return power > 0 ? 10.0 * std::log10(power) : -200.0; }

double meanSquare(std::span<const double> x, size_t from, size_t length, bool circular) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        if (!circular && from + i >= x.size()) break;
        double v = sampleAt(x, from + i, circular);
        sum += v * v;
        ++n;
    }
    return n ? sum / double(n) : 0;
}

double noiseWeightingPower(double hz) {
    auto gain = [](double f) {
        const double f2 = f * f, f3 = f2 * f, f4 = f2 * f2, f5 = f4 * f, f6 = f3 * f3;
        const double h1 = -4.737338981378384e-24 * f6 + 2.043828333606125e-15 * f4 - 1.363894795463638e-07 * f2 + 1;
        const double h2 = 1.306612257412824e-19 * f5 - 2.118150887518656e-11 * f3 + 5.559488023498642e-04 * f;
        return 1.246332637532143e-04 * f / std::sqrt(h1 * h1 + h2 * h2);
    };
    const double g = gain(hz) / gain(1000.0);
    return g * g;
}

QuietPassage quietPassage(std::span<const double> piece, double rateHz) {
    QuietPassage q;
    const MomentaryWindows m = momentaryLoudness(piece, rateHz);
    const size_t hops = m.lufs.size(), hop = size_t(std::lround(m.hopSeconds * rateHz));
    if (hops == 0) return q;
    // Hop j: samples [j * hop, (j + 1) * hop), the last one to the piece's end.
    // The window around it, from the hop before it to two after it, ends
    // with hop j + 2.
    const size_t ahead = size_t(std::lround(m.seconds / m.hopSeconds)) / 2;
    std::vector<std::pair<size_t, size_t>> music;  // stretches of the piece, in order
    size_t musicLength = 0;
    for (size_t j = 0; j < hops; ++j) {
        if (m.lufs[(j + ahead) % hops] < m.relativeGateLufs) continue;
        size_t from = j * hop, to = j + 1 == hops ? piece.size() : (j + 1) * hop;
        if (!music.empty() && music.back().second == from) music.back().second = to;
        else music.push_back({from, to});
        musicLength += to - from;
    }
    if (music.empty()) return q;
    std::vector<double> joined;
    joined.reserve(musicLength);
    for (auto [from, to] : music)
        joined.insert(joined.end(), piece.begin() + std::ptrdiff_t(from), piece.begin() + std::ptrdiff_t(to));
    const ShortTermWindows st = shortTermLoudness(joined, rateHz, true);
    std::vector<std::pair<double, size_t>> counted;  // loudness, window index
    for (size_t k = 0; k < st.lufs.size(); ++k)
        if (st.counted[k]) counted.push_back({st.lufs[k], k});
    if (counted.empty()) return q;
    std::sort(counted.begin(), counted.end());
    const auto [lufs, k] = counted[size_t(std::floor(0.1 * double(counted.size() - 1)))];
    // Window k ends (k + 1) hops into the music, round and round for music
    // shorter than a window.
    const size_t window = size_t(std::lround(st.seconds * rateHz)),
                 end = (k + 1) * size_t(std::lround(st.hopSeconds * rateHz));
    size_t at = (end + (window / musicLength + 1) * musicLength - window) % musicLength;  // in the music
    size_t left = window;
    while (left > 0) {
        // The stretch of the piece that holds music sample `at`.
        size_t offset = 0, i = 0;
        while (offset + (music[i].second - music[i].first) <= at) offset += music[i].second - music[i].first, ++i;
        size_t from = music[i].first + (at - offset), take = std::min(left, music[i].second - from);
        if (!q.stretches.empty() && q.stretches.back().second == from) q.stretches.back().second += take;
        else q.stretches.push_back({from, from + take});
        left -= take;
        at = (at + take) % musicLength;
    }
    q.found = true;
    q.lufs = lufs;
    q.startSeconds = double(q.stretches.front().first) / rateHz;
    q.musicShare = double(musicLength) / double(piece.size());
    return q;
}

namespace {

std::vector<double> passageSamples(std::span<const double> x, const QuietPassage& q) {
    std::vector<double> out;
    for (auto [from, to] : q.stretches)
        for (size_t i = from; i < to && i < x.size(); ++i) out.push_back(x[i]);
    return out;
}

// The power of the passage of x in [loHz, hiHz), each frequency weighted by `weight`.
template <typename Weight>
double passagePowerDb(std::span<const double> x, const QuietPassage& q, double rateHz, double loHz, double hiHz,
                      bool hann, Weight weight) {
    std::vector<double> y = passageSamples(x, q);
    if (y.empty()) return -200;
    size_t n = 0;
    std::vector<double> p = powerBins(y, hann, n);
    double sum = 0;
    for (size_t k = 0; k < n; ++k) {
        double hz = double(std::min(k, n - k)) * rateHz / double(n);
        if (hz >= loHz && hz < hiHz) sum += p[k] * weight(hz);
    }
    return powerDb(sum);
}

}  // namespace

double weightedPowerDb(std::span<const double> x, const QuietPassage& passage, double rateHz) {
    return passagePowerDb(x, passage, rateHz, 0, rateHz, false, noiseWeightingPower);
}

double bandPowerDb(std::span<const double> x, const QuietPassage& passage, double rateHz, double loHz, double hiHz) {
    return passagePowerDb(x, passage, rateHz, loHz, hiHz, true, [](double) { return 1.0; });
}

}  // namespace studio
