/*
 * Turns a frame of the virtual PC into pixels, first as DAC indices and then, where wanted, as
 * RGB. indexedScreen points at the frame's own pixels in graphics mode and otherwise draws the
 * 80x25 text cells into a buffer it owns; screenImage calls it and looks each index up in the
 * expanded DAC. The indexed form borrows the frame's memory, so it must not outlive the frame.
 */
#include "host/common/screen_image.h"

#include <cstring>

#include "pc/ports_and_modes.h"

namespace host {

namespace {
// Text attributes reach the DAC through the attribute controller's palette.
constexpr uint8_t kAttributeToDac[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
constexpr int kTextWidth = 720, kTextHeight = 400;
}  // namespace

std::array<uint8_t, 768> expandDac(const uint8_t* dac) {
    std::array<uint8_t, 768> rgb;
    // Integer division rounds down: a component of 20 becomes 20 * 255 / 63 = 80.
    for (int i = 0; i < 768; ++i) rgb[i] = expand6(dac[i]);
    return rgb;
}

IndexedScreen indexedScreen(const pc::FrameView& f, bool cursorOn) {
    IndexedScreen s;
    s.dac = f.dac;
    if (f.mode == pc::videoMode::kGraphics) {
        s.width = 320;
        s.height = 200;
        s.indices = f.pixels;
        return s;
    }
    s.width = kTextWidth;
    s.height = kTextHeight;
    s.drawn.resize(size_t(kTextWidth) * kTextHeight);
    uint8_t* out = s.drawn.data();
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            uint8_t ch = f.text[(row * 80 + col) * 2];
            uint8_t attr = f.text[(row * 80 + col) * 2 + 1];
            uint8_t fg = kAttributeToDac[attr & 0x0F];
            // Bit 7 is the blink flag, which leaves three bits of background: attribute 9Eh is
            // foreground 14 (DAC 62) on background 1, blinking.
            uint8_t bg = kAttributeToDac[(attr >> 4) & 0x07];
            bool blinkOff = (attr & 0x80) && !cursorOn;
            const uint8_t* glyph = vgaGlyph(ch);
            bool lineChar = ch >= 0xC0 && ch <= 0xDF;
            bool cursorHere = f.cursorVisible && cursorOn && col == f.cursorColumn && row == f.cursorRow;
            for (int y = 0; y < 16; ++y) {
                uint8_t bits = glyph[y];
                // A start row greater than the end row matches no y, so no cursor is drawn.
                bool cursorLine = cursorHere && y >= f.cursorStart && y <= f.cursorEnd;
                uint8_t* at = out + size_t(row * 16 + y) * kTextWidth + col * 9;
                for (int x = 0; x < 9; ++x) {
                    bool on = x < 8 ? (bits >> (7 - x)) & 1 : (lineChar && (bits & 1));
                    if (blinkOff) on = false;
                    if (cursorLine) on = true;
                    at[x] = on ? fg : bg;
                }
            }
        }
    }
    // Taken after the resize, which could move the buffer. Moving the struct keeps this pointer
    // good, but a copy's indices would still point into the original's drawn.
    s.indices = s.drawn.data();
    return s;
}

ScreenImage screenImage(const pc::FrameView& f, bool cursorOn) {
    IndexedScreen s = indexedScreen(f, cursorOn);
    std::array<uint8_t, 768> colours = expandDac(s.dac);
    ScreenImage img;
    img.width = s.width;
    img.height = s.height;
    size_t pixels = size_t(s.width) * s.height;
    img.rgb.resize(pixels * 3);
    uint8_t* out = img.rgb.data();
    for (size_t i = 0; i < pixels; ++i) std::memcpy(out + i * 3, colours.data() + s.indices[i] * 3, 3);
    return img;
}

}  // namespace host
