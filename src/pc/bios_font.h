// The video BIOS's 8x8 character font (code page 437), with which it draws text
// in graphics modes. Made at build time from Debian's VGA console font.
#pragma once
#include <cstdint>

namespace pc {

inline constexpr int kBiosGlyphRows = 8;

// The 8 rows of character c, top first; bit 7 is the leftmost pixel.
const uint8_t* biosGlyph8x8(uint8_t c);

}  // namespace pc
