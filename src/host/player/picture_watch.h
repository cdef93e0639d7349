// "Has the picture changed": the one rule of every host that shows or encodes
// frames (the window, the page, the recorder). A frame shows a new picture when
// what the display shows differs from the frame before (pc::hashFrame: mode,
// screen memory, DAC, cursor) or the text blink phase the VGA gave it has
// turned. Frames of the same non-zero serial and blink phase are known to be
// the same without hashing them.
#pragma once
#include <cstdint>

#include "pc/host_link.h"

namespace host {

// A key of what a frame looks like: equal keys, the same picture. `hash` is
// pc::hashFrame(f).
uint64_t pictureKey(const pc::FrameView& f, uint64_t hash);

class PictureWatch {
public:
    // Whether `f` shows another picture than the frame given last (true for the
    // first after forget()).
    bool changed(const pc::FrameView& f);
    // The same with the frame's hash already made.
    bool changed(const pc::FrameView& f, uint64_t hash);
    // The next frame counts as changed (a new machine's serials are its own; a
    // host that draws the picture again from scratch).
    void forget() { any_ = false; }

private:
    bool any_ = false;
    uint64_t key_ = 0, serial_ = 0;
    bool blinkOn_ = true;
};

}  // namespace host
