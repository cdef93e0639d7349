// Measures of a mono signal (samples -1..1) for the music's checks: its power
// spectrum, the spectral centroid, the share of a band, levels, and the
// signal-to-noise of its quietest stretch.
#pragma once
#include <cstddef>
#include <span>
#include <vector>

namespace studio {

// The average power spectrum (Welch: Hann windows of `fftSize` samples, half
// overlapping), bins 0..fftSize/2, bin k at k * rate / fftSize. A circular
// signal (a loop) is read round its end into its start.
std::vector<double> powerSpectrum(std::span<const double> x, bool circular, size_t fftSize = 1024);

// The power-weighted mean frequency of a spectrum from powerSpectrum().
double spectralCentroidHz(std::span<const double> spectrum, double rateHz);
// The share (0..1) of the spectrum's power in [loHz, hiHz).
double bandShare(std::span<const double> spectrum, double rateHz, double loHz, double hiHz);

// A power ratio, or a mean square of full-scale samples, in dB; -200 for 0.
double powerDb(double power);
// The mean square of x[from, from + length), taken round the end when
// `circular` (and clipped to the signal otherwise).
double meanSquare(std::span<const double> x, size_t from, size_t length, bool circular);

// The noise weighting of ITU-R BS.468 as a power gain, 1 at 1 kHz (12.2 dB
// more at 6.3 kHz): how much a noise of each frequency disturbs.
double noiseWeightingPower(double hz);

// The signal-to-noise of the quiet end of the music: over the 3 s windows of
// its short-term loudness (round the end for a loop), the one at the low end
// of its loudness range as EBU Tech 3342 measures it (the 10th percentile of
// the windows the range counts; rests and fading tails it leaves out), the
// power of the signal in that window against the power of the noise over the
// whole signal, both weighted by noiseWeightingPower(), in dB.
struct QuietestWindow {
    double snrDb = 0;
    double startSeconds = 0;
    double levelDb = 0;  // of the signal in that window, weighted
    double noiseDb = 0;  // of the noise, weighted
};
QuietestWindow quietestWindowSnr(std::span<const double> signal, std::span<const double> noise, double rateHz,
                                 bool circular);

}  // namespace studio
