// Loudness as EBU R128 measures it (libebur128): integrated loudness in LUFS,
// with its gating, of a mono signal.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace studio {

// Samples -1..1. Nothing for a signal too short to measure (under 400 ms) or
// one the meter gates out entirely (silence).
std::optional<double> integratedLoudness(std::span<const double> samples, double rateHz);
std::optional<double> integratedLoudness(std::span<const int16_t> samples, double rateHz);

// The short-term loudness of a signal as EBU Tech 3342 measures its loudness
// range: windows of 3 s, one every 100 ms (window k ends 100 ms * (k + 1) into
// a loop, reaching round its end, or 3 s + 100 ms * k into another signal),
// in LUFS (-200 for a silent one), and which of them the range counts: those
// above -70 LUFS and less than 20 LU below the power mean of those.
struct ShortTermWindows {
    double seconds = 3.0, hopSeconds = 0.1;
    std::vector<double> lufs;
    std::vector<bool> counted;
};
ShortTermWindows shortTermLoudness(std::span<const double> samples, double rateHz, bool circular);

// The momentary loudness of a loop as EBU R128 gates it: windows of 400 ms, one
// ending every 100 ms into the loop (window k ends 100 ms * (k + 1) in,
// reaching round its end; a last stretch shorter than 100 ms ends none), in
// LUFS (-200 for a silent one), and the relative gate of the loop's integrated
// loudness heard round (10 LU under the loudness of its windows above -70
// LUFS): the windows under it are those the integrated loudness leaves out.
struct MomentaryWindows {
    double seconds = 0.4, hopSeconds = 0.1;
    std::vector<double> lufs;
    double relativeGateLufs = -70;
};
MomentaryWindows momentaryLoudness(std::span<const double> loop, double rateHz);

}  // namespace studio
