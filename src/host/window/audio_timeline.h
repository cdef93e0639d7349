// The sound of a real-time run on its way from the virtual sound card to the
// audio device.
//
// The card hands over samples in emulated-time order, sample n belonging to the
// instant n / rate. The device's thread asks for the samples due at a playhead,
// the sample number the listener should hear now (emulated time a few tens of
// milliseconds ago). It plays on from where it stopped and follows the playhead:
//   - samples not yet handed over play as silence and are waited for;
//   - a small gap between position and playhead (the two clocks drift apart) is
//     closed by dropping or repeating one sample in a buffer;
//   - lagging more than kJump behind, it jumps to the playhead (the host could not
//     keep up); running more than kJump ahead, it plays silence until the
//     playhead catches up.
// Samples older than the ring's capacity are lost. push() and pull() may run on
// different threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace host {

class AudioTimeline {
public:
    static constexpr int64_t kJump = 4096;   // samples, about 93 ms at 44.1 kHz
    static constexpr int64_t kDrift = 256;   // samples, about 6 ms

    explicit AudioTimeline(size_t capacityLog2 = 21);

    void push(const int16_t* samples, size_t count);
    // Fills `out` with `count` samples for a buffer that starts at `playhead`.
    void pull(int16_t* out, size_t count, int64_t playhead);

    int64_t written() const;
    int64_t position() const;

private:
    mutable std::mutex mutex_;
    std::vector<int16_t> ring_;
    size_t mask_;
    int64_t written_ = 0;
    int64_t position_ = 0;
};

}  // namespace host
