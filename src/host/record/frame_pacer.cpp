#include "host/record/frame_pacer.h"

#include <algorithm>

namespace host {

namespace {
using Wide = __int128;
}

FramePacer::FramePacer(int64_t fpsNum, int64_t fpsDen, uint64_t startRetrace)
    : fpsNum_(fpsNum), fpsDen_(fpsDen), start_(startRetrace) {}

int64_t FramePacer::retraceShownBy(int64_t k) const {
    return int64_t(Wide(k) * fpsDen_ * kVgaRateNum / (Wide(fpsNum_) * kVgaRateDen));
}

int64_t FramePacer::firstFrameFrom(int64_t n) const {
    Wide num = Wide(n) * kVgaRateDen * fpsNum_, den = Wide(kVgaRateNum) * fpsDen_;
    return int64_t((num + den - 1) / den);
}

int64_t FramePacer::frameNs(int64_t k) const { return int64_t(Wide(k) * fpsDen_ * 1000000000 / fpsNum_); }

int64_t FramePacer::samplesTo(int64_t k, uint32_t rateHz) const {
    return int64_t((Wide(k) * fpsDen_ * rateHz + fpsNum_ / 2) / fpsNum_);
}

FramePacer::Step FramePacer::arrive(uint64_t retrace, uint64_t key) {
    Step s;
    if (retrace < start_ || int64_t(retrace - start_) <= last_) {
        s.skip = true;
        return s;
    }
    int64_t n = int64_t(retrace - start_);
    // The frames shown before this retrace show the picture held; the first
    // picture also stands for the retraces before it.
    if (holding_)
        while (retraceShownBy(next_ + s.holdFrames) < n) ++s.holdFrames;
    next_ += s.holdFrames;
    s.paint = !holding_ || key != key_;
    holding_ = true;
    key_ = key;
    last_ = n;
    return s;
}

int64_t FramePacer::finish() {
    // Frames up to the end of the last retrace: those whose time is before it.
    int64_t through = std::max<int64_t>(1, firstFrameFrom(std::max<int64_t>(last_, 0) + 1));
    int64_t due = std::max<int64_t>(0, through - next_);
    next_ += due;
    return due;
}

}  // namespace host
