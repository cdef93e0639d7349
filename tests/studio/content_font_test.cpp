// The font rasteriser and its colour table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "content/font_raster.h"

namespace studio {
namespace {

const std::string kFontDir = "/usr/share/fonts/truetype/dejavu";

class ContentFont : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kFontDir + "/DejaVuSans-Bold.ttf"))
            GTEST_SKIP() << "fonts-dejavu-core is not installed";
    }
};

TEST_F(ContentFont, GlyphsFillTheirCellsWithFontColoursOnly) {
    std::string error;
    auto font = rasteriseFont(defaultFontStyle(kFontDir + "/DejaVuSans-Bold.ttf"), error);
    ASSERT_TRUE(font) << error;
    ASSERT_EQ(font->size(), kFontBytes);
    // The size is 59 glyphs, codes 32 (space) to 90 (Z), of 21 x 28 = 588 bytes, one byte a pixel:
    // 59 * 588 = 34692.
    ASSERT_EQ(kFontBytes, 34692u);
    for (size_t i = 0; i < 588; ++i) ASSERT_EQ((*font)[i], 0) << "the space is empty";
    for (int c = 33; c <= 90; ++c) {
        // Glyphs lie in code order from the space: A, code 65, starts at (65 - 32) * 588 = 19404.
        const uint8_t* g = &(*font)[size_t(c - 32) * 588];
        // The extremes start outside the cell, so a blank glyph would pass both column checks
        // below; the ink count is what catches it.
        int ink = 0, leftmost = 21, rightmost = -1;
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 21; ++x) {
                uint8_t v = g[y * 21 + x];
                ASSERT_LE(v, 31) << "glyph " << char(c);
                if (v) {
                    ++ink;
                    leftmost = std::min(leftmost, x);
                    rightmost = std::max(rightmost, x);
                }
            }
        EXPECT_GT(ink, 4) << "glyph " << char(c) << " is empty";
        // Neighbouring letters never touch: the first and last columns stay clear
        // of the letter itself (only the shadow may reach the last).
        EXPECT_GE(leftmost, 1) << char(c);
        EXPECT_LE(rightmost, 20) << char(c);
    }
    // Wide letters are narrowed, not cut: W and M keep ink on both sides.
    for (char c : {'W', 'M'}) {
        const uint8_t* g = &(*font)[size_t(c - 32) * 588];
        int left = 0, right = 0;
        // Counts the rows with ink in column 2 and in column 18, near the two edges of the
        // 21-pixel cell. A letter cut off at one side would leave few or none of the 28 rows
        // there.
        for (int y = 0; y < 28; ++y) left += g[y * 21 + 2] != 0, right += g[y * 21 + 18] != 0;
        EXPECT_GT(left, 5) << c;
        EXPECT_GT(right, 5) << c;
    }
}

TEST_F(ContentFont, ColourTableIsARampFromBlackInSixBits) {
    FontStyle style = defaultFontStyle("");
    auto t = fontColourTable(style);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 0);
    EXPECT_EQ(t[2], 0);
    // The ramp is 32 entries of three bytes, hence 96 bytes, in the 0..63 range of the VGA
    // palette; the rest of the 256 entries stay black.
    for (size_t i = 0; i < 96; ++i) EXPECT_LE(t[i], 63);
    for (size_t i = 96; i < 768; ++i) EXPECT_EQ(t[i], 0);
    int previous = -1;
    for (int e = 1; e < 32; ++e) {
        // Brightness is taken as the plain sum of the three channels. Equal neighbours pass, and
        // one channel may fall if the others make up for it.
        int sum = t[size_t(3 * e)] + t[size_t(3 * e + 1)] + t[size_t(3 * e + 2)];
        EXPECT_GE(sum, previous) << "entry " << e;
        previous = sum;
    }
    EXPECT_EQ(t[93], 63);  // entry 31 is white
}

// The chunks the show gets: colour 7, in which the BIOS draws a run-time
// stop's message, is white, and every letter shows the colours the plain ramp
// gives it, transparent (0) where it was.
TEST_F(ContentFont, ShowsChunksHaveColourSevenWhiteAndTheLettersAsTheRampDrawsThem) {
    std::string error;
    auto content = readFontStyle(std::string(LUMORIX_SOURCE_DIR) + "/content/font/font.txt", error);
    ASSERT_TRUE(content) << error;
    // Both the built-in style and the one the show is built with must keep these rules, since
    // their ramps may differ.
    for (const FontStyle& style : {defaultFontStyle(kFontDir + "/DejaVuSans-Bold.ttf"), *content}) {
        auto plain = rasteriseFont(style, error);
        ASSERT_TRUE(plain) << error;
        const auto ramp = fontColourTable(style);
        auto chunks = makeFontChunks(style, error);
        ASSERT_TRUE(chunks) << error;
        const auto& table = chunks->colours;
        EXPECT_EQ(table[21], 63);
        EXPECT_EQ(table[22], 63);
        EXPECT_EQ(table[23], 63);
        EXPECT_EQ(table[0] | table[1] | table[2], 0) << "colour 0 is black";
        for (size_t i = 96; i < 768; ++i) ASSERT_EQ(table[i], 0);
        ASSERT_EQ(chunks->glyphs.size(), plain->size());
        for (size_t i = 0; i < plain->size(); ++i) {
            uint8_t was = (*plain)[i], now = chunks->glyphs[i];
            ASSERT_LE(now, 31);
            ASSERT_EQ(now == 0, was == 0) << "byte " << i;
            // Glyph bytes may be renumbered, so colours are compared, not indices: a pixel that
            // was 31 may become 7 if bytes 21-23 of the new table equal bytes 93-95 of the ramp.
            for (size_t k = 0; k < 3; ++k) ASSERT_EQ(table[3 * now + k], ramp[3 * was + k]) << "byte " << i;
        }
    }
}

TEST_F(ContentFont, SettingsFileIsReadAndItsErrorsNamed) {
    auto dir = std::filesystem::temp_directory_path() / "lumorix-font-test";
    std::filesystem::create_directories(dir);
    auto write = [&](const std::string& text) {
        std::ofstream((dir / "font.txt").string()) << text;
        return (dir / "font.txt").string();
    };
    std::string error;
    auto style = readFontStyle(
        write("font DejaVuSans-Bold.ttf\ncapheight 18\nstop 1 0 0 10\nstop 31 63 40 0\nshadow 0\n"), error);
    ASSERT_TRUE(style) << error;
    EXPECT_EQ(style->capHeight, 18);
    EXPECT_EQ(style->shadowIndex, 0);
    EXPECT_EQ(style->fontFile, kFontDir + "/DejaVuSans-Bold.ttf");
    auto t = fontColourTable(*style);
    EXPECT_EQ(t[3 * 16 + 1], 20);  // halfway between 0 and 40
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"capheight 18\n", "no 'font FILE' line"},
        {"font NoSuchFont.ttf\n", "is neither beside it"},
        {"font DejaVuSans-Bold.ttf\nstop 5 1 1 1\nstop 4 2 2 2\n", ":3: stops must go up"},
        {"font DejaVuSans-Bold.ttf\nstop 5 64 1 1\n", "0..63"},
        {"font DejaVuSans-Bold.ttf\ncolour 5\n", ":2: expected"},
        {"font DejaVuSans-Bold.ttf\nwidth 200\n", ":2: width must be 50..150"},
        {"font DejaVuSans-Bold.ttf\noutline 32\n", ":2: outline must be 0..31"},
    };
    for (auto& c : cases) {
        EXPECT_FALSE(readFontStyle(write(c.text), error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    std::filesystem::remove_all(dir);
}

// The glyph's columns that hold its face (colours 2 and up), first and last.
std::pair<int, int> faceColumns(const std::vector<uint8_t>& font, char c) {
    const uint8_t* g = &font[size_t(c - 32) * 588];
    int left = 21, right = -1;
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 21; ++x)
            if (g[y * 21 + x] >= 2) left = std::min(left, x), right = std::max(right, x);
    return {left, right};
}

// The gaps between the faces of every two capitals side by side, their 5th
// and 95th percentiles.
std::pair<int, int> gapRange(const std::vector<uint8_t>& font) {
    std::vector<int> gaps;
    for (char a = 'A'; a <= 'Z'; ++a)
        for (char b = 'A'; b <= 'Z'; ++b) gaps.push_back(20 - faceColumns(font, a).second + faceColumns(font, b).first);
    std::sort(gaps.begin(), gaps.end());
    return {gaps[gaps.size() / 20], gaps[gaps.size() * 19 / 20]};
}

// A monospaced font's letters placed by their advance keep the gaps between
// them even (the proportional font's, centred by their ink, vary from a
// letter's narrow I to its wide M); an outline rings every letter in its own
// colour without touching the letter's face.
TEST_F(ContentFont, MonospacedLettersAreEvenlySpacedAndOutlined) {
    std::string error;
    FontStyle proportional = defaultFontStyle(kFontDir + "/DejaVuSans-Bold.ttf");
    FontStyle mono = defaultFontStyle(kFontDir + "/DejaVuSansMono-Bold.ttf");
    mono.widthPercent = 118;
    mono.shadowIndex = 0;
    auto p = rasteriseFont(proportional, error), m = rasteriseFont(mono, error);
    ASSERT_TRUE(p && m) << error;
    auto [pLo, pHi] = gapRange(*p);
    auto [mLo, mHi] = gapRange(*m);
    EXPECT_LE(mHi - mLo, 4) << "gaps " << mLo << " to " << mHi;
    EXPECT_LT(mHi - mLo, pHi - pLo);
    // Wider at 118 %: the faces take more of the cell.
    FontStyle narrow = mono;
    narrow.widthPercent = 100;
    auto n = rasteriseFont(narrow, error);
    ASSERT_TRUE(n) << error;
    auto width = [](const std::vector<uint8_t>& f, char c) {
        return faceColumns(f, c).second - faceColumns(f, c).first;
    };
    EXPECT_GT(width(*m, 'H'), width(*n, 'H'));

    FontStyle outlined = mono;
    outlined.outlineIndex = 1;
    auto o = rasteriseFont(outlined, error);
    ASSERT_TRUE(o) << error;
    int rings = 0;
    for (int c = 33; c <= 90; ++c) {
        const uint8_t* g = &(*o)[size_t(c - 32) * 588];
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 21; ++x) {
                uint8_t v = g[y * 21 + x];
                if (v != 1) continue;
                ++rings;
                bool besideFace = false;  // every outline pixel lies beside the face
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int xx = x + dx, yy = y + dy;
                        if (xx >= 0 && yy >= 0 && xx < 21 && yy < 28 && g[yy * 21 + xx] >= 2) besideFace = true;
                    }
                ASSERT_TRUE(besideFace) << char(c) << " at " << x << "," << y;
            }
        // The face itself stays where the unoutlined letter has it, narrowed
        // to leave the outline a column on each side.
        auto [left, right] = faceColumns(*o, char(c));
        EXPECT_GE(left, 1) << char(c);
        EXPECT_LE(right, 19) << char(c);
    }
    EXPECT_GT(rings, 59 * 20);
}

}  // namespace
}  // namespace studio
