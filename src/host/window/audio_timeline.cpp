/*
 * Keeps samples under their absolute numbers: sample n lies at n & mask_, and position_ is the
 * number of the next one to play. pull() first settles how far position_ is from the playhead,
 * then lifts it to the oldest sample still held, then copies. A position_ at or beyond written_
 * gives silence without advancing, until push() has passed it.
 */
#include "host/window/audio_timeline.h"

#include <algorithm>

namespace host {

AudioTimeline::AudioTimeline(size_t capacityLog2) : ring_(size_t(1) << capacityLog2), mask_(ring_.size() - 1) {}

void AudioTimeline::push(const int16_t* samples, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the newest samples fit when more come than the ring holds.
    size_t skip = count > ring_.size() ? count - ring_.size() : 0;
    // Skipped samples still count, so that the later ones keep their numbers.
    written_ += int64_t(skip);
    for (size_t i = skip; i < count; ++i) ring_[size_t(written_++) & mask_] = samples[i];
}

void AudioTimeline::pull(int16_t* out, size_t count, int64_t playhead) {
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t gap = position_ - playhead;
    if (gap < -kJump) {
        position_ = playhead;
        gap = 0;
    }
    if (gap > kJump) {
        // position_ stays put while the playhead moves on, which closes the gap.
        std::fill(out, out + count, int16_t(0));
        return;
    }
    int64_t oldest = written_ - int64_t(ring_.size());
    if (position_ < oldest) position_ = oldest;
    // Drift: one sample dropped or repeated per buffer.
    if (gap < -kDrift && position_ + 1 < written_) ++position_;
    bool repeatOne = gap > kDrift;
    for (size_t i = 0; i < count; ++i) {
        if (position_ < written_) {
            out[i] = ring_[size_t(position_) & mask_];
            if (repeatOne) repeatOne = false;
            else ++position_;
        } else {
            out[i] = 0;  // not handed over yet: wait for it
        }
    }
}

int64_t AudioTimeline::written() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

int64_t AudioTimeline::position() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return position_;
}

}  // namespace host
