// The text-mode font made at build time from the console font.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/common/screen_image.h"

namespace {

int litPixels(const uint8_t* g) {
    int n = 0;
    for (int y = 0; y < 16; ++y) n += __builtin_popcount(g[y]);
    return n;
}

TEST(VgaFont, EveryCharacterButTheBlanksHasAGlyphOfItsOwn) {
    std::set<std::string> seen;
    for (int c = 0; c < 256; ++c) {
        const uint8_t* g = host::vgaGlyph(uint8_t(c));
        bool blank = c == 0x00 || c == 0x20 || c == 0xFF;
        EXPECT_EQ(litPixels(g) == 0, blank) << std::hex << c;
        if (!blank) {
            EXPECT_TRUE(seen.insert(std::string(g, g + 16)).second) << "glyph of " << std::hex << c << " repeats";
        }
    }
}

TEST(VgaFont, BlockElements) {
    for (int y = 0; y < 16; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(host::vgaGlyph(0xDB)[y], 0xFF);
        EXPECT_EQ(host::vgaGlyph(0xDC)[y], y >= 8 ? 0xFF : 0x00);
        EXPECT_EQ(host::vgaGlyph(0xDD)[y], 0xF0);
        EXPECT_EQ(host::vgaGlyph(0xDE)[y], 0x0F);
        EXPECT_EQ(host::vgaGlyph(0xDF)[y], y < 8 ? 0xFF : 0x00);
    }
}

// The box pieces B3h-DAh meet their neighbours: at each edge of the cell an arm is
// absent (0), a single line (1) or a double line (2), in the same place for every
// piece. Arms up, down, left, right:
const char* const kArms[] = {
    "1100", "1110", "1120", "2210", "0210", "0120", "2220", "2200", "0220", "2020",  // B3-BC
    "2010", "1020", "0110", "1001", "1011", "0111", "1101", "0011", "1111", "1102",  // BD-C6
    "2201", "2002", "0202", "2022", "0222", "2202", "0022", "2222", "1022", "2011",  // C7-D0
    "0122", "0211", "2001", "1002", "0102", "0201", "2211", "1122", "1010", "0101",  // D1-DA
};

char verticalArm(uint8_t row) { return row == 0x00 ? '0' : row == 0x18 ? '1' : row == 0x36 ? '2' : '?'; }

char horizontalArm(const uint8_t* g, uint8_t bit) {
    std::string rows;
    for (int y = 0; y < 16; ++y)
        if (g[y] & bit) rows += char('0' + y);
    return rows.empty() ? '0' : rows == "7" ? '1' : rows == "57" ? '2' : '?';
}

TEST(VgaFont, BoxPiecesJoin) {
    for (int c = 0xB3; c <= 0xDA; ++c) {
        const uint8_t* g = host::vgaGlyph(uint8_t(c));
        std::string arms{verticalArm(g[0]), verticalArm(g[15]), horizontalArm(g, 0x80), horizontalArm(g, 0x01)};
        EXPECT_EQ(arms, kArms[c - 0xB3]) << "character " << std::hex << c;
    }
}

}  // namespace
