/*
 * Measures mono signals with libebur128: one gated figure for a whole signal, or a row of
 * short-term or momentary windows, one a hop. Each call makes, feeds and destroys its own meters,
 * so calls share no state. For a loop the meter is first fed the loop's end, which gives the
 * earliest windows a full history. If a meter cannot be made, the result holds no figures.
 */
#include "content/loudness.h"

#include <ebur128.h>

#include <cmath>

namespace studio {

namespace {

// The function passed in must match the sample type. At 44100 Hz anything under 17640 samples is
// refused, and silence, which the meter gives as minus infinity, is dropped by the finite test.
template <typename Sample>
std::optional<double> measure(std::span<const Sample> samples, double rateHz,
                              int (*add)(ebur128_state*, const Sample*, size_t)) {
    if (rateHz < 1 || double(samples.size()) < 0.4 * rateHz) return std::nullopt;
    ebur128_state* meter = ebur128_init(1, static_cast<unsigned long>(std::lround(rateHz)), EBUR128_MODE_I);
    if (!meter) return std::nullopt;
    std::optional<double> result;
    double lufs = 0;
    if (add(meter, samples.data(), samples.size()) == EBUR128_SUCCESS &&
        ebur128_loudness_global(meter, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs))
        result = lufs;
    ebur128_destroy(&meter);
    return result;
}

}  // namespace

std::optional<double> integratedLoudness(std::span<const double> samples, double rateHz) {
    return measure<double>(samples, rateHz, ebur128_add_frames_double);
}

std::optional<double> integratedLoudness(std::span<const int16_t> samples, double rateHz) {
    return measure<int16_t>(samples, rateHz, ebur128_add_frames_short);
}

ShortTermWindows shortTermLoudness(std::span<const double> samples, double rateHz, bool circular) {
    ShortTermWindows out;
    const size_t hop = size_t(std::lround(out.hopSeconds * rateHz)), window = size_t(std::lround(out.seconds * rateHz));
    if (rateHz < 1 || hop == 0 || samples.empty() || (!circular && samples.size() < window)) return out;
    ebur128_state* meter = ebur128_init(1, static_cast<unsigned long>(std::lround(rateHz)), EBUR128_MODE_S);
    if (!meter) return out;
    // A loop: the windows at its start reach back round its end (round and
    // round, for a loop shorter than a window).
    if (circular) {
        std::vector<double> before(window);
        // Fills the window so that it ends with the loop's last sample. For 10 samples and a
        // window of 25 it starts at sample 5, and i = 24 gives (5 + 24) % 10 = 9.
        for (size_t i = 0; i < window; ++i)
            before[i] = samples[(samples.size() - window % samples.size() + i) % samples.size()];
        ebur128_add_frames_double(meter, before.data(), window);
    }
    for (size_t from = 0; from + hop <= samples.size(); from += hop) {
        ebur128_add_frames_double(meter, samples.data() + from, hop);
        // The window is not yet full; at 48000 Hz the first figure comes after 30 hops of 4800
        // samples.
        if (!circular && from + hop < window) continue;
        double lufs = 0;
        bool ok = ebur128_loudness_shortterm(meter, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs);
        out.lufs.push_back(ok ? lufs : -200.0);
    }
    ebur128_destroy(&meter);
    double sum = 0;
    size_t above = 0;
    // Averages power, not decibels, hence the way back through the 0.691 offset. Windows at -20
    // and -50 average about -23, so the limit is about -43 and the second is not counted.
    for (double l : out.lufs)
        if (l > -70) sum += std::pow(10.0, (l + 0.691) / 10.0), ++above;
    double relative = above ? 10.0 * std::log10(sum / double(above)) - 0.691 - 20.0 : 0.0;
    for (double l : out.lufs) out.counted.push_back(l > -70 && l > relative);
    return out;
}

MomentaryWindows momentaryLoudness(std::span<const double> loop, double rateHz) {
    MomentaryWindows out;
    const size_t hop = size_t(std::lround(out.hopSeconds * rateHz)), window = size_t(std::lround(out.seconds * rateHz));
    if (rateHz < 1 || hop == 0 || loop.empty()) return out;
    const unsigned long rate = static_cast<unsigned long>(std::lround(rateHz));
    ebur128_state* meter = ebur128_init(1, rate, EBUR128_MODE_M);
    ebur128_state* whole = ebur128_init(1, rate, EBUR128_MODE_I);
    if (meter && whole) {
        // The first windows reach back round the end.
        std::vector<double> before(window);
        for (size_t i = 0; i < window; ++i) before[i] = loop[(loop.size() - window % loop.size() + i) % loop.size()];
        ebur128_add_frames_double(meter, before.data(), window);
        for (size_t from = 0; from + hop <= loop.size(); from += hop) {
            ebur128_add_frames_double(meter, loop.data() + from, hop);
            double lufs = 0;
            bool ok = ebur128_loudness_momentary(meter, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs);
            out.lufs.push_back(ok ? lufs : -200.0);
        }
        // The gate of the loop heard round: twice over, as its loudness is taken.
        double gate = 0;
        // The second pass lets the gate include the blocks that span the seam between the loop's
        // end and its start.
        ebur128_add_frames_double(whole, loop.data(), loop.size());
        ebur128_add_frames_double(whole, loop.data(), loop.size());
        if (ebur128_relative_threshold(whole, &gate) == EBUR128_SUCCESS && std::isfinite(gate))
            out.relativeGateLufs = gate;
    }
    // Either meter may exist without the other, so each is freed on its own.
    if (meter) ebur128_destroy(&meter);
    if (whole) ebur128_destroy(&whole);
    return out;
}

}  // namespace studio
