// What the display shows, as an image: mode 13h at 320x200, text mode at 720x400
// (9x16 cells, the ninth column repeating the eighth for the line-drawing
// characters C0h-DFh), colours through the DAC. As DAC indices (IndexedScreen:
// what captures write and the window draws) or as RGB (ScreenImage).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "pc/host_link.h"

namespace host {

// The display as DAC entries, one byte a pixel, and the DAC that colours them.
struct IndexedScreen {
    int width = 0, height = 0;
    const uint8_t* indices = nullptr;  // mode 13h: the frame's own pixels
    const uint8_t* dac = nullptr;      // 768 bytes, 6-bit components
    std::vector<uint8_t> drawn;        // text mode: the cells drawn
};

// `cursorOn`: whether the blinking cursor is in its visible phase.
IndexedScreen indexedScreen(const pc::FrameView& f, bool cursorOn = true);

struct ScreenImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

ScreenImage screenImage(const pc::FrameView& f, bool cursorOn = true);

// A DAC component (6 bits) as 8 bits: 0 stays 0, 63 becomes 255.
inline uint8_t expand6(uint8_t v) { return uint8_t((v & 0x3F) * 255 / 63); }
// The DAC's 256 colours in 8 bits a component.
std::array<uint8_t, 768> expandDac(const uint8_t* dac);

// The 16 glyph rows of a code page 437 character in the 8x16 VGA font.
const uint8_t* vgaGlyph(uint8_t c);

}  // namespace host
