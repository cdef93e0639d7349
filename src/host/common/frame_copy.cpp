/*
 * Copies a frame's pixels, text and DAC values into vectors of its own and points the view at
 * those copies.
 */
#include "host/common/frame_copy.h"

#include "pc/ports_and_modes.h"

namespace host {

void FrameCopy::assign(const pc::FrameView& f) {
    view = f;
    if (f.mode == pc::videoMode::kGraphics && f.pixels) {
        pixels.assign(f.pixels, f.pixels + 64000);
        view.pixels = pixels.data();
    } else {
        view.pixels = nullptr;
    }
    if (f.text) {
        text.assign(f.text, f.text + 80 * 25 * 2);
        view.text = text.data();
    }
    if (f.dac) {
        dac.assign(f.dac, f.dac + 768);
        view.dac = dac.data();
    }
    // A frame without DAC values, or without the data its mode shows, does not count.
    valid = view.dac && (view.mode == pc::videoMode::kGraphics ? view.pixels != nullptr : view.text != nullptr);
}

}  // namespace host
