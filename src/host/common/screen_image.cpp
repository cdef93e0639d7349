#include "host/common/screen_image.h"

namespace host {

namespace {
inline uint8_t expand6(uint8_t v) { return uint8_t((v & 0x3F) * 255 / 63); }
// Text attributes reach the DAC through the attribute controller's palette.
constexpr uint8_t kAttributeToDac[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
}  // namespace

ScreenImage screenImage(const pc::FrameView& f, bool cursorOn) {
    ScreenImage img;
    if (f.mode == 0x13) {
        img.width = 320;
        img.height = 200;
        img.rgb.resize(320 * 200 * 3);
        for (int i = 0; i < 64000; ++i) {
            const uint8_t* c = f.dac + f.pixels[i] * 3;
            img.rgb[i * 3] = expand6(c[0]);
            img.rgb[i * 3 + 1] = expand6(c[1]);
            img.rgb[i * 3 + 2] = expand6(c[2]);
        }
        return img;
    }
    img.width = 720;
    img.height = 400;
    img.rgb.assign(720 * 400 * 3, 0);
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            uint8_t ch = f.text[(row * 80 + col) * 2];
            uint8_t attr = f.text[(row * 80 + col) * 2 + 1];
            const uint8_t* fg = f.dac + kAttributeToDac[attr & 0x0F] * 3;
            const uint8_t* bg = f.dac + kAttributeToDac[(attr >> 4) & 0x07] * 3;
            bool blinkOff = (attr & 0x80) && !cursorOn;
            const uint8_t* glyph = vgaGlyph(ch);
            bool lineChar = ch >= 0xC0 && ch <= 0xDF;
            bool cursorHere = f.cursorVisible && cursorOn && col == f.cursorColumn && row == f.cursorRow;
            for (int y = 0; y < 16; ++y) {
                uint8_t bits = glyph[y];
                bool cursorLine = cursorHere && y >= f.cursorStart && y <= f.cursorEnd;
                for (int x = 0; x < 9; ++x) {
                    bool on = x < 8 ? (bits >> (7 - x)) & 1 : (lineChar && (bits & 1));
                    if (blinkOff) on = false;
                    if (cursorLine) on = true;
                    const uint8_t* c = on ? fg : bg;
                    size_t at = (size_t(row * 16 + y) * 720 + col * 9 + x) * 3;
                    img.rgb[at] = expand6(c[0]);
                    img.rgb[at + 1] = expand6(c[1]);
                    img.rgb[at + 2] = expand6(c[2]);
                }
            }
        }
    }
    return img;
}

}  // namespace host
