// The show's font: 59 glyphs of 21x28 pixels for the codes 32 (space) to 90 (Z),
// rasterised with FreeType from a TrueType font and shaded through colours 1-31
// of the font's colour table; 0 is transparent. Also that colour table, and
// both as the show gets them, with colour 7 light.
//
// The settings come from a small text file (content/font/font.txt):
//   font FILE            the TrueType file (beside the settings file, or in the
//                        system's DejaVu folder)
//   capheight N          height in pixels of a capital letter (8..24)
//   stop INDEX R G B     a colour of the shading ramp, 6-bit components 0..63;
//                        the colours between two stops are interpolated
//   width PERCENT        the letters' width, 50..150 % of what the font draws
//                        (a monospaced font's letters fill the cell better
//                        drawn wider)
//   outline INDEX        the colour of a line one pixel wide round each letter
//                        (0: no outline), which keeps it apart from whatever
//                        lies behind it
//   shadow INDEX         the colour of the drop shadow right of and under each
//                        letter (and its outline) (0: no shadow)
// A monospaced font's letters are placed in the cell by their advance, so that
// every letter keeps the room its designer gave it and the gaps between
// letters are even; a proportional font's letters are centred by their ink.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace studio {

inline constexpr int kGlyphWidth = 21, kGlyphHeight = 28, kGlyphCount = 59;
inline constexpr size_t kFontBytes = size_t(kGlyphWidth) * kGlyphHeight * kGlyphCount;  // 34692
inline constexpr int kFontColours = 32;  // entries 0..31 of the colour table

struct FontStyle {
    std::string fontFile;  // resolved path
    int capHeight = 20;
    struct Stop {
        int index;
        uint8_t r, g, b;
    };
    std::vector<Stop> stops;
    int widthPercent = 100;
    int outlineIndex = 0;
    int shadowIndex = 1;
};

// The settings of a font.txt; relative font names are looked up beside it.
std::optional<FontStyle> readFontStyle(const std::string& path, std::string& error);
// The same from the file's text; `path` is where it was read from.
std::optional<FontStyle> parseFontStyle(const std::string& text, const std::string& path, std::string& error);
// The settings used when only a font file is given: a blue-to-white ramp.
FontStyle defaultFontStyle(const std::string& fontFile);

// Chunk 9: 768 bytes in palette layout, 6-bit components; entry 0 black, entries
// 1-31 the shading ramp, the rest 0.
std::array<uint8_t, 768> fontColourTable(const FontStyle& style);

// Chunk 8: 34692 bytes, glyph c at (c - 32) * 588, rows of 21 bytes.
std::optional<std::vector<uint8_t>> rasteriseFont(const FontStyle& style, std::string& error);

// Chunks 8 and 9 as the show gets them: the glyphs and the colour table, with
// entry 7 (the BIOS's text colour, and the font's colours are colours 0-31 of
// every animation and of the credits) made light as lib/text_colour.h does it.
// The ramp's entries between 7 and one that no glyph uses move a place and the
// glyph bytes with them, so every letter shows the colours it had; 0 stays the
// transparent background.
struct FontChunks {
    std::vector<uint8_t> glyphs;
    std::array<uint8_t, 768> colours{};
};
std::optional<FontChunks> makeFontChunks(const FontStyle& style, std::string& error);

}  // namespace studio
