// Which output frames of a recording show which retrace: at the VGA's own rate
// one a retrace, at another rate the retrace on display at each frame's time
// (see Recorder). A retrace's picture is held until the frames it stands for
// are out; unchanged retraces need no new picture.
#pragma once
#include <cstdint>

#include "pc/vga.h"

namespace host {

class FramePacer {
public:
    static constexpr int64_t kVgaRateNum = pc::Vga::kFrameRateNum, kVgaRateDen = pc::Vga::kFrameRateDen;

    // `startRetrace`: the retrace the first output frame shows.
    FramePacer(int64_t fpsNum, int64_t fpsDen, uint64_t startRetrace);

    struct Step {
        bool skip = false;       // before the start, or not after the last retrace
        int64_t holdFrames = 0;  // output frames due now with the picture held
        bool paint = false;      // this retrace's picture differs from the one held
    };
    // Retrace `retrace` arrives, its picture known by `key`.
    Step arrive(uint64_t retrace, uint64_t key);
    // At the end: output frames still due with the picture held, so that the
    // last retrace lasts to its end (at least one frame in all).
    int64_t finish();
    // Output frames due so far (arrive() and finish() count those they give).
    int64_t frames() const { return next_; }

    // The retrace, from the start, that output frame k shows.
    int64_t retraceShownBy(int64_t k) const;
    // The first output frame that shows retrace n (from the start) or a later one.
    int64_t firstFrameFrom(int64_t n) const;
    // Emulated time from the start to output frame k.
    int64_t frameNs(int64_t k) const;
    // Audio samples from the start to output frame k at `rateHz`.
    int64_t samplesTo(int64_t k, uint32_t rateHz) const;

private:
    int64_t fpsNum_, fpsDen_;
    uint64_t start_;
    int64_t next_ = 0;   // the next output frame
    int64_t last_ = -1;  // the retrace (from the start) held
    bool holding_ = false;
    uint64_t key_ = 0;
};

}  // namespace host
