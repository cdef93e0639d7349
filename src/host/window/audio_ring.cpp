/*
 * Hands samples from push() to pull() by two running counts, written_ and position_, which are not
 * wrapped; only their masked values index the ring. Their difference is the level waiting, so
 * position_ must not pass written_. push(), pull() and clear() all move position_, hence the mutex
 * around each.
 */
#include "host/window/audio_ring.h"

#include <algorithm>

namespace host {

// The capacity is a power of two so that a mask can stand in for a modulo: 17 gives 131072 samples
// and the mask 131071.
AudioRing::AudioRing(size_t capacityLog2) : ring_(size_t(1) << capacityLog2), mask_(ring_.size() - 1) {}

void AudioRing::push(const int16_t* samples, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < count; ++i) ring_[size_t(written_++) & mask_] = samples[i];
    // What the ring cannot hold any more is lost, oldest first.
    int64_t oldest = written_ - int64_t(ring_.size());
    if (position_ < oldest) position_ = oldest;
}

void AudioRing::pull(int16_t* out, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t level = written_ - position_;
    if (!playing_) {
        if (level < kTargetSamples) {
            std::fill(out, out + count, int16_t(0));
            return;
        }
        playing_ = true;
        averageLevel_ = double(kTargetSamples);
        // Starts exactly kTargetSamples behind the newest sample: with 3000 waiting, the oldest
        // 1976 are skipped.
        position_ = written_ - kTargetSamples;
        level = kTargetSamples;
    }
    if (level > kTargetSamples + kSlackSamples) {
        position_ = written_ - kTargetSamples;
        level = kTargetSamples;
        averageLevel_ = double(kTargetSamples);
    }
    // Moves by a sixteenth of the difference per buffer: a level of 1500 takes an average of 1024
    // to 1053.75, still short of the 1216 above which a sample is dropped.
    averageLevel_ += (double(level) - averageLevel_) / 16;
    bool dropOne = averageLevel_ > double(kTargetSamples + kDriftSamples);
    bool repeatOne = averageLevel_ < double(kTargetSamples - kDriftSamples);
    if (dropOne && level > 1) {
        ++position_;
        averageLevel_ -= 1;
    }
    for (size_t i = 0; i < count; ++i) {
        if (position_ >= written_) {
            // Ran dry: silence, and a fresh start once enough has come.
            std::fill(out + i, out + count, int16_t(0));
            playing_ = false;
            return;
        }
        out[i] = ring_[size_t(position_) & mask_];
        if (repeatOne) {
            repeatOne = false;
            averageLevel_ += 1;
        } else {
            ++position_;
        }
    }
}

void AudioRing::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    position_ = written_;
    playing_ = false;
}

int64_t AudioRing::written() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

int64_t AudioRing::position() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return position_;
}

}  // namespace host
