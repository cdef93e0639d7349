/*
 * Draws text into video memory from 21 x 28 glyph cells, which `glyphOf` copies out of the font
 * that `prepareShow` loads. Rising and interlaced letters treat pixel 0 as transparent and stand
 * over the picture, while the scroller and the credits write whole cells, zeros included, to cover
 * what was there. The text effects return as soon as they see the skip flag, leaving the screen as
 * it stands, so the caller must clear it beforehand. Music goes on only through the polls inside
 * the loops.
 */
#include "show/program/text_effects.h"

#include <algorithm>

#include "show/base/machine_access.h"
#include "show/base/skip_keys.h"
#include "show/base/vga_access.h"
#include "show/data/decode.h"
#include "show/program/animation.h"

namespace show {

TextEffects textEffects;

namespace {

constexpr uint32_t kScreenLinear = uint32_t(kScreenSeg) << 4;
constexpr uint16_t kMaxTextLength = 255;

uint32_t pixelAddress(int x, int y) { return kScreenLinear + uint32_t(y) * kScreenWidth + uint32_t(x); }
bool onScreen(int y) { return y >= 0 && y < kScreenHeight; }

size_t drawnLength(std::string_view text) { return std::min(text.size(), size_t(kMaxLineCharacters)); }

// The 21 x 28 cell whose top-left pixel is (x, top); lines off the screen are
// left out.
void saveCell(int x, int top, Glyph& cell) {
    for (int m = 0; m < kGlyphHeight; ++m)
        if (onScreen(top + m)) mem().readBlock(pixelAddress(x, top + m), cell.data() + m * kGlyphWidth, kGlyphWidth);
}

void restoreCell(int x, int top, const Glyph& cell) {
    for (int m = 0; m < kGlyphHeight; ++m)
        if (onScreen(top + m)) mem().writeBlock(pixelAddress(x, top + m), cell.data() + m * kGlyphWidth, kGlyphWidth);
}

// Glyph row m drawn with its top at line y; 0 leaves the screen as it is.
void drawGlyphRow(const Glyph& g, int m, int x, int y) {
    if (!onScreen(y)) return;
    pc::Memory& memory = mem();
    const uint8_t* row = g.data() + m * kGlyphWidth;
    for (int c = 0; c < kGlyphWidth; ++c)
        if (row[c] != 0) memory.write8(pixelAddress(x + c, y), row[c]);
}

// One scroll of the credits window: lines 42..159 move up to 41..158.
void scrollCreditsWindow() {
    // Source and destination overlap by all but one line, so the copy must not overwrite a byte
    // before reading it. It moves 118 lines of 320 bytes, 37760 in all, which still fits 16 bits.
    copyBlock(screenAt(0, kCreditsTop + 1), screenAt(0, kCreditsTop),
              uint16_t((kCreditsBottom - kCreditsTop) * kScreenWidth));
}

}  // namespace

Glyph glyphOf(char c) {
    Glyph g{};
    uint8_t code = static_cast<uint8_t>(c);
    // Characters outside the font, such as lower-case letters, become spaces.
    if (code < kFirstGlyphCode || code > kLastGlyphCode) code = ' ';
    // For 'A', code 65, this is 33 glyphs of 588 bytes, offset 19404.
    uint32_t offset = uint32_t(code - kFirstGlyphCode) * kGlyphBytes;
    // A glyph that does not lie wholly inside the font stays all zeros.
    if (!textEffects.font.data.isNull() && offset + kGlyphBytes <= textEffects.font.size)
        mem().readBlock(textEffects.font.data.linear() + offset, g.data(), kGlyphBytes);
    return g;
}

uint16_t textLeft(size_t drawnCharacters) {
    // Four characters give (320 - 84) / 2 = 118. The limit keeps the unsigned subtraction from
    // wrapping on a long text.
    return uint16_t((kScreenWidth - kGlyphWidth * std::min(drawnCharacters, size_t(kMaxLineCharacters))) / 2);
}

void riseText(std::string_view text, uint8_t row, MusicRoutine music) {
    size_t n = drawnLength(text);
    if (n == 0) return;
    int x = textLeft(n);
    const int base = (int(row) - 1) * kTextRowPitch;
    Glyph cell{};
    for (size_t i = 0; i < n; ++i) {
        const Glyph g = glyphOf(text[i]);
        // The background is saved once for each character, before any of it is drawn, and every
        // step restores from this copy.
        saveCell(x, base, cell);
        // With k at 27 only glyph row 0 shows, on the cell's lowest line; with k at 0 all 28 rows
        // are in place.
        for (int k = kGlyphHeight - 1; k >= 0; --k) {
            if (skipKeys.skipFlag) return;
            pollMusic(music);
            waitRetrace();
            // Erase the previous step, then draw the glyph's top rows standing k
            // lines lower than their place; the rest is still below the row.
            restoreCell(x, base, cell);
            for (int m = 0; m <= kGlyphHeight - 1 - k; ++m) drawGlyphRow(g, m, x, base + k + m);
        }
        x += kGlyphWidth;
    }
}

void interlaceText(std::string_view text, uint8_t row, MusicRoutine music) {
    if (skipKeys.skipFlag) return;
    size_t n = drawnLength(text);
    if (n == 0) return;
    const int left = textLeft(n);
    const int base = (int(row) - 1) * kTextRowPitch;
    constexpr int kHalf = kGlyphHeight / 2;
    for (size_t i = 0; i < n; ++i) {
        const int x = left + int(i) * kGlyphWidth;
        const Glyph g = glyphOf(text[i]);
        // Even rows top-down, then odd rows bottom-up, each at its own place.
        for (int step = 0; step < kGlyphHeight; ++step) {
            // Steps 0 to 13 give rows 0, 2, up to 26; steps 14 to 27 give rows 27, 25, down to 1.
            int m = step < kHalf ? 2 * step : 2 * (kGlyphHeight - 1 - step) + 1;
            waitRetrace();
            drawGlyphRow(g, m, x, base + m);
            if (skipKeys.skipFlag) return;
            pollMusic(music);
        }
    }
}

void scrollText(std::string_view text, MusicRoutine music) {
    text = text.substr(0, kMaxTextLength);
    if (text.empty()) return;
    pc::Memory& memory = mem();
    // Text enters at the right edge and the loop ends with the last character there, so the spaces
    // closing a scroller are what carries its words away.
    for (char ch : text) {
        const Glyph g = glyphOf(ch);
        // The scroll step must divide the glyph width, or the glyph's last columns would be left
        // out.
        for (int s = 0; s < kGlyphWidth / kScrollStep; ++s) {
            pollMusic(music);
            waitRetrace();
            for (int y = 0; y < kGlyphHeight; ++y) {
                const uint16_t line = uint16_t(kScrollerTop + y);
                copyBlock(screenAt(kScrollStep, line), screenAt(0, line), kScreenWidth - kScrollStep);
                for (int j = 0; j < kScrollStep; ++j)
                    memory.write8(pixelAddress(kScreenWidth - kScrollStep + j, line),
                                  g[y * kGlyphWidth + kScrollStep * s + j]);
            }
            if (skipKeys.skipFlag) return;
        }
    }
}

void rollCreditsLine(std::string_view text, MusicRoutine music) {
    if (skipKeys.skipFlag) return;
    const size_t n = drawnLength(text);
    const int left = textLeft(n);
    Glyph glyphs[kMaxLineCharacters];
    for (size_t i = 0; i < n; ++i) glyphs[i] = glyphOf(text[i]);
    pc::Memory& memory = mem();
    scrollCreditsWindow();
    // Leaves one empty line between texts and blanks the margins beside the words: the scroll
    // leaves the bottom line in place, and the loop below rewrites only the cells.
    memory.fill(pixelAddress(0, kCreditsBottom), 0, kScreenWidth);
    for (int j = 0; j < kGlyphHeight; ++j) {
        scrollCreditsWindow();
        for (size_t i = 0; i < n; ++i)
            memory.writeBlock(pixelAddress(left + int(i) * kGlyphWidth, kCreditsBottom),
                              glyphs[i].data() + j * kGlyphWidth, kGlyphWidth);
        // There is no retrace wait here, so the roll runs as fast as the copying and the music
        // poll allow.
        pollMusic(music);
        if (skipKeys.skipFlag) return;
    }
}

void slideFrameUp(pc::FarPtr frame, MusicRoutine music) {
    const uint32_t source = frame.linear();
    // Each step redraws the whole frame one line higher. The skip flag is not tested, so a key
    // does not cut the slide short.
    for (int y = kSlideFromTop; y >= kSlideToTop; --y) {
        for (uint16_t q = 0; q < kFrameSide; ++q)
            copyBlock(pc::FarPtr::fromLinear(source + uint32_t(q) * kFrameSide), screenAt(kFrameLeft, uint16_t(y + q)),
                      kFrameSide);
        // The line under the frame's new bottom held its old bottom line.
        mem().fill(pixelAddress(kFrameLeft, y + kFrameSide), 0, kFrameSide);
        pollMusic(music);
        waitRetrace();
    }
}

void resetTextEffects() { textEffects = {}; }

}  // namespace show
