#include "content/audio_measures.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "content/loudness.h"

namespace studio {

namespace {

constexpr double kPi = 3.14159265358979323846;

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
        const std::complex<double> w = std::polar(1.0, -2.0 * kPi / double(len));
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

// The weighted mean square of x[from, from + length).
double weightedMeanSquare(std::span<const double> x, size_t from, size_t length, bool circular, double rateHz) {
    if (length == 0) return 0;
    const size_t n = powerOfTwoAtLeast(length);
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < length; ++i) a[i] = sampleAt(x, from + i, circular);
    fft(a);
    double sum = 0;
    for (size_t k = 0; k < n; ++k) {
        double hz = double(std::min(k, n - k)) * rateHz / double(n);
        sum += std::norm(a[k]) * noiseWeightingPower(hz);
    }
    return sum / (double(n) * double(length));
}

}  // namespace

std::vector<double> powerSpectrum(std::span<const double> x, bool circular, size_t fftSize) {
    std::vector<double> p(fftSize / 2 + 1, 0.0);
    if (x.empty() || fftSize < 2) return p;
    std::vector<double> window(fftSize);
    for (size_t i = 0; i < fftSize; ++i) window[i] = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(fftSize));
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

QuietestWindow quietestWindowSnr(std::span<const double> signal, std::span<const double> noise, double rateHz,
                                 bool circular) {
    QuietestWindow q;
    const ShortTermWindows st = shortTermLoudness(signal, rateHz, circular);
    const size_t hop = size_t(std::lround(st.hopSeconds * rateHz)), window = size_t(std::lround(st.seconds * rateHz));
    std::vector<std::pair<double, size_t>> counted;  // loudness, window index
    for (size_t k = 0; k < st.lufs.size(); ++k)
        if (st.counted[k]) counted.push_back({st.lufs[k], k});
    if (counted.empty()) return q;
    std::sort(counted.begin(), counted.end());
    const size_t k = counted[size_t(std::floor(0.1 * double(counted.size() - 1)))].second;
    // Window k ends (k + 1) hops into a loop, or 3 s and k hops into another signal.
    const size_t end = circular ? (k + 1) * hop : window + k * hop;
    const size_t laps = circular ? window / signal.size() + 1 : 0;  // a loop shorter than a window goes round
    const size_t start = circular ? (end + laps * signal.size() - window) % signal.size() : end - window;
    const double power = weightedMeanSquare(signal, start, window, circular, rateHz);
    const double noisePower = weightedMeanSquare(noise, 0, noise.size(), false, rateHz);
    q.levelDb = powerDb(power);
    q.noiseDb = powerDb(noisePower);
    q.snrDb = q.levelDb - q.noiseDb;
    q.startSeconds = double(start) / rateHz;
    return q;
}

}  // namespace studio
