/*
 * Chooses the message to show and turns it into pixels. The timed and the held text live side by
 * side, and callers pass in the time. drawOverlay paints a separate image, which blendOverlay
 * mixes into the output.
 */
#include "host/player/on_screen_display.h"

#include <algorithm>

#include "host/common/screen_image.h"

namespace host {

namespace {
constexpr int kCellW = 8, kCellH = 16;
constexpr uint8_t kBoxAlpha = 170;
constexpr uint8_t kText[3] = {255, 255, 255};
}  // namespace

void OnScreenDisplay::say(std::string text, int64_t nowNs) {
    said_ = std::move(text);
    untilNs_ = nowNs + kShownNs;
}

// An expired message stays stored and is passed over. The reference points into this object, so
// later calls can change what it reads.
const std::string& OnScreenDisplay::text(int64_t nowNs) const {
    if (!said_.empty() && nowNs < untilNs_) return said_;
    return held_;
}

Overlay drawOverlay(const std::string& text, const PictureRect& picture) {
    Overlay o;
    if (text.empty() || picture.w <= 0 || picture.h <= 0) return o;
    // The division rounds up: height 540 gives scale 1, 541 to 900 give 2, and 901 gives 3.
    const int scale = 1 + std::max(0, (picture.h - 540 + 359) / 360);
    const int pad = 4 * scale, margin = 8 * scale;
    const int glyphW = kCellW * scale, glyphH = kCellH * scale;
    // As many characters as the picture's width has room for.
    int room = (picture.w - 2 * margin - 2 * pad) / glyphW;
    // Checked before the cast to size_t, where a negative room would become huge.
    if (room <= 0) return o;
    const size_t shown = std::min(text.size(), size_t(room));
    o.width = int(shown) * glyphW + 2 * pad;
    o.height = glyphH + 2 * pad;
    o.x = picture.x + margin;
    o.y = picture.y + margin;
    o.rgba.assign(size_t(o.width) * o.height * 4, 0);
    for (size_t i = 3; i < o.rgba.size(); i += 4) o.rgba[i] = kBoxAlpha;
    for (size_t c = 0; c < shown; ++c) {
        const uint8_t* glyph = vgaGlyph(uint8_t(text[c]));
        for (int gy = 0; gy < kCellH; ++gy)
            for (int gx = 0; gx < kCellW; ++gx) {
                // The top bit of a glyph row is its leftmost pixel.
                if (!((glyph[gy] >> (7 - gx)) & 1)) continue;
                for (int sy = 0; sy < scale; ++sy) {
                    int y = pad + gy * scale + sy;
                    uint8_t* p = o.rgba.data() + (size_t(y) * o.width + pad + int(c) * glyphW + gx * scale) * 4;
                    for (int sx = 0; sx < scale; ++sx, p += 4) {
                        std::copy(kText, kText + 3, p);
                        p[3] = 255;
                    }
                }
            }
    }
    return o;
}

void blendOverlay(const Overlay& o, uint8_t* pixels, int outW, int outH, size_t pitch, int redByte, int greenByte,
                  int blueByte) {
    const int x0 = std::max(0, o.x), x1 = std::min(outW, o.x + o.width);
    const int y0 = std::max(0, o.y), y1 = std::min(outH, o.y + o.height);
    for (int y = y0; y < y1; ++y) {
        // Skips what was clipped: with o.x at -3, x0 is 0 and reading starts at column 3.
        const uint8_t* in = o.rgba.data() + (size_t(y - o.y) * o.width + (x0 - o.x)) * 4;
        uint8_t* out = pixels + size_t(y) * pitch + size_t(x0) * 4;
        for (int x = x0; x < x1; ++x, in += 4, out += 4) {
            const unsigned a = in[3];
            // The black box at alpha 170 over a value of 200 gives 200 * 85 / 255 = 66; the
            // pixel's remaining byte is left alone.
            out[redByte] = uint8_t((in[0] * a + out[redByte] * (255 - a)) / 255);
            out[greenByte] = uint8_t((in[1] * a + out[greenByte] * (255 - a)) / 255);
            out[blueByte] = uint8_t((in[2] * a + out[blueByte] * (255 - a)) / 255);
        }
    }
}

}  // namespace host
