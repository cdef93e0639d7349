// The sound of a real-time run on its way from the virtual sound card to the
// audio device.
//
// The card hands over its samples as emulated time passes (a few milliseconds
// at a time), the device's thread takes them a buffer at a time. Between the two
// the ring keeps about kTargetSamples waiting, which is the latency it adds:
//   - at the start, and after running dry, it plays silence until that much has
//     come, then plays on from there;
//   - when the two clocks drift apart, it drops or repeats one sample in a
//     buffer, going by the level averaged over buffers (the card's chunks make
//     the level saw-tooth);
//   - with more than kTargetSamples + kSlackSamples waiting (the card ran ahead
//     while the device stalled), it drops the oldest down to kTargetSamples.
// push() and pull() may run on different threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace host {

class AudioRing {
public:
    static constexpr int64_t kTargetSamples = 1024;  // about 23 ms at 44.1 kHz
    static constexpr int64_t kSlackSamples = 4096;
    static constexpr int64_t kDriftSamples = 192;

    explicit AudioRing(size_t capacityLog2 = 17);

    void push(const int16_t* samples, size_t count);
    void pull(int16_t* out, size_t count);
    // Forgets what waits, and starts afresh with what comes next (after a seek).
    void clear();

    int64_t written() const;
    int64_t position() const;

private:
    mutable std::mutex mutex_;
    std::vector<int16_t> ring_;
    size_t mask_;
    int64_t written_ = 0;
    int64_t position_ = 0;
    bool playing_ = false;
    double averageLevel_ = 0;
};

}  // namespace host
