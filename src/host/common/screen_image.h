// What the display shows, as an RGB image: mode 13h at 320x200, text mode at
// 720x400 (9x16 cells, the ninth column repeating the eighth for the line-drawing
// characters C0h-DFh), colours through the DAC.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/host_link.h"

namespace host {

struct ScreenImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// `cursorOn`: whether the blinking cursor is in its visible phase.
ScreenImage screenImage(const pc::FrameView& f, bool cursorOn = true);

// The 16 glyph rows of a code page 437 character in the 8x16 VGA font.
const uint8_t* vgaGlyph(uint8_t c);

}  // namespace host
