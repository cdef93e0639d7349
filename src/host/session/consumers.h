// What a run hands on, to the outputs that take it: every frame with its hash
// (captures, the frame log, a recorder) and the sound card's output (the WAV
// file, a recorder). Every output is a RunConsumer and fails the same way: a
// write that fails makes failed() true and failure() say the file and the
// reason; the session then stops the run at once, says the failure once and
// finishes the other outputs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/host_link.h"

namespace host {

class RunConsumer {
public:
    virtual ~RunConsumer() = default;

    virtual bool takesFrames() const { return false; }
    // `hash` is pc::hashFrame(f), the hash the frame log writes.
    virtual void frame(const pc::FrameView& /*f*/, uint64_t /*hash*/) {}
    // The screen as the program left it, after the run, numbered as the
    // retrace that would have shown it next (a capture's last picture).
    virtual void lastScreen(const pc::FrameView& f, uint64_t hash) { frame(f, hash); }

    virtual bool takesAudio() const { return false; }
    virtual void audio(const int16_t* /*samples*/, size_t /*count*/) {}

    virtual bool failed() const { return false; }
    virtual const std::string& failure() const {
        static const std::string none;
        return none;
    }
    // Completes the output at the end of the run (a file put in place whole, or
    // removed after a failure); false, with the reason, when it cannot be.
    virtual bool finish(std::string& /*error*/) { return true; }
};

}  // namespace host
