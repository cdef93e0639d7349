// The loudness of a recording's sound (EBU R128, ITU-R BS.1770, measured by
// libebur128), and the gain that brings it to a target.
//
// The show is deterministic: a run in virtual time hears to the sample what
// the recording will encode, so the sound is measured by such a run before the
// recording starts (about a third of a second for the whole show) and the
// recording is made at the gain that follows, in one pass. The card plays mono;
// a recording in two channels has that sound in both, which BS.1770 hears 3 dB
// louder than in one, and the meter is told so.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/session/consumers.h"

namespace host {

class LoudnessMeter final : public RunConsumer {
public:
    // The card's output at `rateHz`, as played in `channels` channels (1 or 2).
    LoudnessMeter(uint32_t rateHz, int channels);
    ~LoudnessMeter() override;
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    bool takesAudio() const override { return true; }
    void audio(const int16_t* samples, size_t count) override;

    // The integrated loudness in LUFS (-infinity for silence), and the true peak
    // in dBTP (-infinity for silence).
    double integratedLufs() const;
    double truePeakDbtp() const;

private:
    struct State;  // libebur128's
    std::unique_ptr<State> state_;
};

// The gain in dB that brings sound of loudness `lufs` to `targetLufs`, but
// never its true peak `peakDbtp` above `ceilingDbtp`: where both cannot be had,
// the sound stays below the target rather than be limited or clipped. 0 for
// silence.
double loudnessGainDb(double lufs, double peakDbtp, double targetLufs, double ceilingDbtp);

}  // namespace host
