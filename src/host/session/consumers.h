// What a run hands on: every frame, with its hash (captures, the frame log, a
// recorder), and the sound card's output (the WAV file, a recorder).
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/host_link.h"

namespace host {

class FrameConsumer {
public:
    virtual ~FrameConsumer() = default;
    // `hash` is pc::hashFrame(f), the hash the frame log writes.
    virtual void frame(const pc::FrameView& f, uint64_t hash) = 0;
};

class AudioConsumer {
public:
    virtual ~AudioConsumer() = default;
    virtual void audio(const int16_t* samples, size_t count) = 0;
};

}  // namespace host
