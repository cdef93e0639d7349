/*
 * Measures a mono signal with libebur128. Both overloads hand the add function for their sample
 * type to one template, which feeds the whole span to a fresh meter and reads the gated loudness
 * back.
 */
#include "content/loudness.h"

#include <ebur128.h>

#include <cmath>

namespace studio {

namespace {

template <typename Sample>
std::optional<double> measure(std::span<const Sample> samples, double rateHz,
                              int (*add)(ebur128_state*, const Sample*, size_t)) {
    // At 10000 Hz the shortest signal accepted is 4000 samples.
    if (rateHz < 1 || double(samples.size()) < 0.4 * rateHz) return std::nullopt;
    ebur128_state* meter = ebur128_init(1, static_cast<unsigned long>(std::lround(rateHz)), EBUR128_MODE_I);
    if (!meter) return std::nullopt;
    std::optional<double> result;
    double lufs = 0;
    // A signal gated out entirely gives minus infinity with a success code, so isfinite decides.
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

}  // namespace studio
