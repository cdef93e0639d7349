/*
 * Feeds a run's samples to libebur128, reads back loudness and true peak, and works out the gain
 * from the two. Readings are meant for after the run, since they cover just the audio added so
 * far.
 */
#include "host/record/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace host {

struct LoudnessMeter::State {
    ebur128_state* meter = nullptr;
    ~State() { ebur128_destroy(&meter); }
};

LoudnessMeter::LoudnessMeter(uint32_t rateHz, int channels) : state_(std::make_unique<State>()) {
    state_->meter = ebur128_init(1, rateHz, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (!state_->meter) throw std::bad_alloc();
    // One channel heard on two speakers: counted twice, as the two channels of
    // the file will be.
    if (channels == 2) ebur128_set_channel(state_->meter, 0, EBUR128_DUAL_MONO);
}

// Defined here because unique_ptr needs the complete State to delete it.
LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::audio(const int16_t* samples, size_t count) {
    ebur128_add_frames_short(state_->meter, samples, count);
}

double LoudnessMeter::integratedLufs() const {
    double lufs = -std::numeric_limits<double>::infinity();
    if (ebur128_loudness_global(state_->meter, &lufs) != EBUR128_SUCCESS || std::isnan(lufs))
        return -std::numeric_limits<double>::infinity();
    return lufs;
}

double LoudnessMeter::truePeakDbtp() const {
    double peak = 0;
    // The peak is linear, with 1.0 as full scale, so 0.5 gives about -6 dBTP; zero has no finite
    // logarithm.
    if (ebur128_true_peak(state_->meter, 0, &peak) != EBUR128_SUCCESS || !(peak > 0))
        return -std::numeric_limits<double>::infinity();
    return 20 * std::log10(peak);
}

double loudnessGainDb(double lufs, double peakDbtp, double targetLufs, double ceilingDbtp) {
    if (!std::isfinite(lufs)) return 0;
    double gain = targetLufs - lufs;
    // At -20 LUFS, peak -3, target -14 and ceiling -1, 6 dB is wanted but 2 dB is given.
    if (std::isfinite(peakDbtp)) gain = std::min(gain, ceilingDbtp - peakDbtp);
    return gain;
}

}  // namespace host
