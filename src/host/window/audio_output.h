// The window's sound: an SDL audio device that plays the virtual sound card's
// output about kLatencyMs behind emulated time.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "host/window/audio_timeline.h"

namespace host {

class AudioOutput {
public:
    // How far behind emulated time the device's buffers are filled; the device's
    // own buffer of kBufferSamples adds to it.
    static constexpr int kLatencyMs = 24;
    static constexpr int kBufferSamples = 512;

    // `originNs`: wall time (steady clock, ns) at which emulated time 0 is due; the
    // window moves it on when it pauses or falls behind. Nothing when no device
    // opens; `error` says why.
    static std::unique_ptr<AudioOutput> open(uint32_t rateHz, const std::atomic<int64_t>& originNs,
                                             std::string& error);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    void push(const int16_t* samples, size_t count) { timeline_.push(samples, count); }
    // Paused, the device plays silence and the sound goes on where it stopped.
    void setPaused(bool paused) { paused_ = paused; }
    const AudioTimeline& timeline() const { return timeline_; }

private:
    AudioOutput(uint32_t rateHz, const std::atomic<int64_t>& originNs);
    static void callback(void* self, uint8_t* stream, int bytes);
    void fill(int16_t* out, size_t count);

    uint32_t rateHz_;
    const std::atomic<int64_t>& originNs_;
    std::atomic<bool> paused_{false};
    AudioTimeline timeline_;
    uint32_t device_ = 0;
};

}  // namespace host
