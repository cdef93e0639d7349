// Screen memory, DAC and text cells held by a test, and the frame view of them.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/host_link.h"

namespace testing_support {

struct FrameBuffers {
    std::vector<uint8_t> pixels, dac, text;
    FrameBuffers(uint8_t pixel, uint8_t component, uint8_t cell)
        : pixels(64000, pixel), dac(768, component), text(4000, cell) {}
    pc::FrameView view(uint8_t mode) const {
        pc::FrameView f;
        f.mode = mode;
        f.pixels = pixels.data();
        f.dac = dac.data();
        f.text = text.data();
        return f;
    }
    void setDac(int entry, uint8_t r, uint8_t g, uint8_t b) {
        dac[entry * 3] = r, dac[entry * 3 + 1] = g, dac[entry * 3 + 2] = b;
    }
};

}  // namespace testing_support
