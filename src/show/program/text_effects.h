// The bitmap font and the effects that animate text onto the mode 13h screen:
// rising and interlaced captions, the bottom scroller, the credits roll, and the
// slide that lifts the last animation frame out of the scroller's way.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "pc/far_ptr.h"
#include "show/sound/music.h"

namespace show {

inline constexpr uint8_t kGlyphWidth = 21, kGlyphHeight = 28;
inline constexpr uint16_t kGlyphBytes = kGlyphWidth * kGlyphHeight;  // 588
inline constexpr uint8_t kFirstGlyphCode = 32, kLastGlyphCode = 90;
inline constexpr uint16_t kFontGlyphs = kLastGlyphCode - kFirstGlyphCode + 1;  // 59
inline constexpr uint16_t kFontBytes = kFontGlyphs * kGlyphBytes;              // 34692

// Captions, scroller and credits.
inline constexpr uint8_t kMaxLineCharacters = 15;  // 15 x 21 = 315 of the 320 columns
inline constexpr uint16_t kTextRowPitch = 31;      // row r's top line is (r - 1) x 31
inline constexpr uint16_t kScrollerTop = 171;      // lines 171..198
inline constexpr uint16_t kScrollStep = 3;         // pixels a retrace
inline constexpr uint16_t kCreditsTop = 41, kCreditsBottom = 159;
inline constexpr uint16_t kSlideFromTop = 24, kSlideToTop = 5;

// The `Font`: 59 glyphs of 28 rows of 21 palette indices (0 is background) for
// the codes 32..90 in code order, in a heap block of `size` bytes.
struct Font {
    pc::FarPtr data{};
    uint16_t size = 0;
};
struct TextEffects {
    Font font;
};
extern TextEffects textEffects;

using Glyph = std::array<uint8_t, kGlyphBytes>;

// The glyph of a character. A character outside 32..90 draws as a space, and a
// glyph that the font block does not hold whole draws as nothing.
Glyph glyphOf(char c);
// The first column of a centred text of n drawn characters.
uint16_t textLeft(size_t drawnCharacters);

// A caption in row r (1..6) whose letters rise one after another out of the
// row's bottom line, 28 retraces a letter.
void riseText(std::string_view text, uint8_t row, MusicRoutine music);
// A caption in row r whose letters are drawn one after another, even glyph rows
// top-down, then odd rows bottom-up, 28 retraces a letter.
void interlaceText(std::string_view text, uint8_t row, MusicRoutine music);
// Scrolls the whole text in from the right through lines 171..198, 3 pixels a
// retrace.
void scrollText(std::string_view text, MusicRoutine music);
// Rolls one centred line into the credits window (lines 41..159) from below, one
// screen line a step, as fast as screen memory allows.
void rollCreditsLine(std::string_view text, MusicRoutine music);
// Moves the frame shown at top line 25 up to top line 5, one line a retrace.
void slideFrameUp(pc::FarPtr frame, MusicRoutine music);

void resetTextEffects();

}  // namespace show
