// The window's sound: an SDL audio device that plays the virtual sound card's
// output through an AudioRing, some 35 ms behind (the ring's level plus the
// device's own buffer).
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "host/window/audio_ring.h"

namespace host {

class AudioOutput {
public:
    static constexpr int kBufferSamples = 512;

    // Nothing when no device opens; `error` says why.
    static std::unique_ptr<AudioOutput> open(uint32_t rateHz, std::string& error);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    void push(const int16_t* samples, size_t count) { ring_.push(samples, count); }
    // Paused, the device plays silence and the sound goes on where it stopped.
    void setPaused(bool paused) { paused_ = paused; }
    // Plays from the next sample pushed on, dropping what waits (after a seek).
    void restart() { ring_.clear(); }
    // 0 to 100: each sample played is scaled by percent / 100 (rounded toward 0).
    void setVolume(int percent) { volumePercent_ = std::clamp(percent, 0, 100); }
    int volume() const { return volumePercent_; }
    const AudioRing& ring() const { return ring_; }

private:
    AudioOutput() = default;
    static void callback(void* self, uint8_t* stream, int bytes);

    std::atomic<bool> paused_{false};
    std::atomic<int> volumePercent_{100};
    AudioRing ring_;
    uint32_t device_ = 0;
};

}  // namespace host
