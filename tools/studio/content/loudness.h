// Loudness as EBU R128 measures it (libebur128): integrated loudness in LUFS,
// with its gating, of a mono signal.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace studio {

// Samples -1..1. Nothing for a signal too short to measure (under 400 ms) or
// one the meter gates out entirely (silence).
std::optional<double> integratedLoudness(std::span<const double> samples, double rateHz);
std::optional<double> integratedLoudness(std::span<const int16_t> samples, double rateHz);

}  // namespace studio
