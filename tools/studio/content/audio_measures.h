// Measures of a mono signal (samples -1..1) for the music's checks: its power
// spectrum, the spectral centroid, the share of a band, levels, and the quiet
// passage of a piece, where the noise under it is judged.
#pragma once
#include <cstddef>
#include <span>
#include <utility>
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

// The quiet passage of a piece of music, where the noise under it is judged:
// the quiet end of the loudness range of its music, its rests and tails left
// out. The piece is heard round (a loop, or the parts of a piece in turn).
// Every 100 ms of it whose momentary loudness (the 400 ms around it) lies
// under the relative gate of its integrated loudness (EBU R128: 10 LU under
// the piece) is a rest or a tail, written so (a loop's last bar of silence, a
// phrase that dies away so that the show's cut falls in silence); the rest is
// its music. Over the music, joined up and heard round, the 3 s windows of its
// short-term loudness give its loudness range as EBU Tech 3342 measures it,
// and the window at the range's low end (the 10th percentile of the windows
// the range counts) is the quiet passage. A piece whose music is shorter than
// a window goes round it.
struct QuietPassage {
    bool found = false;       // nothing for a piece with no music (silence)
    double startSeconds = 0;  // where the passage begins in the piece
    double lufs = 0;          // its short-term loudness
    double musicShare = 0;    // of the piece, what is music (not a rest or a tail)
    // The passage as stretches [from, to) of the piece's samples, in the order
    // they are heard.
    std::vector<std::pair<size_t, size_t>> stretches;
};
QuietPassage quietPassage(std::span<const double> piece, double rateHz);

// The power of x (a signal as long as the piece) over the passage, weighted by
// noiseWeightingPower(), in dB; and its power in [loHz, hiHz), in dB.
double weightedPowerDb(std::span<const double> x, const QuietPassage& passage, double rateHz);
double bandPowerDb(std::span<const double> x, const QuietPassage& passage, double rateHz, double loHz, double hiHz);

}  // namespace studio
