// Colours 7 and 0, in which the BIOS draws a run-time stop's message: made
// light and dark by moving palette entries, with every pixel showing the
// colour it showed.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>

#include "lib/text_colour.h"

namespace studio {
namespace {

using Colour6 = std::array<uint8_t, 3>;

// A small picture: entries 0..count-1 dark and all different (entry e is
// (e, e, 2e) in 6 bits, widened as the quantiser's 8 bits would be), entry e
// used by count - e pixels, so the lower entries are the more used.
struct Fixture {
    Palette8 palette{};
    std::vector<uint8_t> pixels;
    void setColour(int entry, Colour6 c) {
        for (size_t k = 0; k < 3; ++k) palette[size_t(3 * entry) + k] = uint8_t(c[k] << 2 | 1);
    }
    void unuse(int entry) { std::erase(pixels, uint8_t(entry)); }
};

Fixture darkPicture(int count) {
    Fixture f;
    for (int e = 0; e < count; ++e) {
        f.setColour(e, {uint8_t(e), uint8_t(e), uint8_t(2 * e)});
        f.pixels.insert(f.pixels.end(), size_t(count - e), uint8_t(e));
    }
    return f;
}

Colour6 shownColour(const Palette8& palette, int entry) {
    const uint8_t* c = &palette[size_t(3 * entry)];
    return {uint8_t(c[0] >> 2), uint8_t(c[1] >> 2), uint8_t(c[2] >> 2)};
}

std::vector<Colour6> shownPixels(const Fixture& f) {
    std::vector<Colour6> out;
    for (uint8_t p : f.pixels) out.push_back(shownColour(f.palette, p));
    return out;
}

constexpr Colour6 kWhite = {63, 63, 63};

TEST(TextColour, LuminanceAndContrastAreWcags) {
    EXPECT_DOUBLE_EQ(relativeLuminance6(0, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(relativeLuminance6(63, 63, 63), 1.0);
    EXPECT_NEAR(relativeLuminance6(0, 63, 0), 0.7152, 1e-9);
    EXPECT_NEAR(relativeLuminance6(42, 42, 42), 0.4020, 1e-4);  // the BIOS's grey, 170 in 8 bits
    EXPECT_DOUBLE_EQ(contrastRatio(1.0, 0.0), 21.0);
    EXPECT_DOUBLE_EQ(contrastRatio(0.2, 0.2), 1.0);
    EXPECT_DOUBLE_EQ(contrastRatio(0.0, 0.2), contrastRatio(0.2, 0.0));
}

// Each case changes the dark picture, then entry 7 must hold `light`, having
// come from `move.lightFrom`, and entry 0 `dark` (when given; else the colour
// it had) from `move.darkFrom`; whatever happens, every pixel shows the colour
// it showed, entry 0's pixels stay 0 unless it moved, and nothing above
// `lastEntry` changes.
TEST(TextColour, SevenTakesTheLightestPlaceZeroTheDarkestAndThePictureLooksTheSame) {
    struct Case {
        const char* name;
        int count, lastEntry;
        std::function<void(Fixture&)> change;
        Colour6 light;
        TextColourMove move;
        std::optional<Colour6> dark = std::nullopt;
        bool cellEntryMayMove = true;
    };
    const Colour6 kPale = {63, 63, 51}, kBeige = {50, 45, 40};
    // clang-format off
    const Case cases[] = {
        {"entry 7 has entry 0's colour (the loading background)", 12, 11,
         [](Fixture& f) { f.setColour(7, {0, 0, 0}); }, kWhite, {7, true, 0}},
        {"an entry below 7 is unused (the font's 2 and 3)", 12, 11, [](Fixture& f) { f.unuse(3); }, kWhite,
         {3, true, 0}},
        {"an entry above 7 has a lower one's colour in 6 bits, not in 8", 12, 11,
         [](Fixture& f) {
             f.setColour(10, {2, 2, 4});
             f.palette[30] ^= 3;
         },
         kWhite, {10, true, 0}},
        {"the nearest free entry is taken", 20, 19,
         [](Fixture& f) {
             f.unuse(1);
             f.unuse(9);
             f.unuse(15);
         },
         kWhite, {9, true, 0}},
        {"no free entry: the lightest above 7 moves (title 1)", 12, 11,
         [&](Fixture& f) { f.setColour(9, kPale); }, kPale, {9, false, 0}},
        {"no free entry: the lightest below 7 moves", 12, 11, [](Fixture& f) { f.setColour(2, {50, 50, 50}); },
         {50, 50, 50}, {2, false, 0}},
        {"entries above the last one shown are neither free nor lightest (title 1's 41-255)", 30, 12,
         [](Fixture& f) {
             f.setColour(20, kWhite);
             f.unuse(25);
             f.setColour(5, {40, 40, 40});
         },
         {40, 40, 40}, {5, false, 0}},
        {"entry 0 is not taken for 7, unused and white as it may be", 12, 11,
         [](Fixture& f) {
             f.unuse(0);
             f.setColour(0, kWhite);
         },
         {11, 11, 22}, {11, false, 1}, Colour6{1, 1, 2}},
        {"entry 7 white already", 12, 11, [](Fixture& f) { f.setColour(7, kWhite); }, kWhite, {7, false, 0}},
        {"colour 0 too light for colour 7: the darkest moves to 0", 12, 11,
         [&](Fixture& f) {
             f.setColour(0, kBeige);
             f.setColour(9, kPale);
         },
         kPale, {9, false, 1}, Colour6{1, 1, 2}},
        {"the darkest above 7 moves to 0, and 7 comes back", 12, 11,
         [&](Fixture& f) {
             f.setColour(0, kBeige);
             f.setColour(9, kPale);
             f.setColour(10, {0, 0, 0});
         },
         kPale, {9, false, 10}, Colour6{0, 0, 0}},
        {"colour 0 too light, but it may not move (the font's transparent 0)", 12, 11,
         [&](Fixture& f) {
             f.setColour(0, kBeige);
             f.setColour(9, kPale);
         },
         kPale, {9, false, 0}, std::nullopt, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f = darkPicture(c.count);
        c.change(f);
        const Fixture before = f;
        TextColourMove move = makeTextColoursReadable(f.pixels, f.palette, c.lastEntry, c.cellEntryMayMove);
        EXPECT_EQ(shownColour(f.palette, 7), c.light);
        EXPECT_EQ(shownColour(f.palette, 0), c.dark.value_or(shownColour(before.palette, 0)));
        EXPECT_EQ(move.lightFrom, c.move.lightFrom);
        EXPECT_EQ(move.madeWhite, c.move.madeWhite);
        EXPECT_EQ(move.darkFrom, c.move.darkFrom);
        ASSERT_EQ(f.pixels.size(), before.pixels.size());
        EXPECT_EQ(shownPixels(f), shownPixels(before));
        for (size_t i = 0; i < f.pixels.size(); ++i) {
            if (before.pixels[i] == 0 && c.move.darkFrom == 0) {
                ASSERT_EQ(f.pixels[i], 0) << "pixel " << i;
            }
            if (before.pixels[i] > c.lastEntry) {
                ASSERT_EQ(f.pixels[i], before.pixels[i]) << "pixel " << i;
            }
        }
        for (size_t b = size_t(3 * (c.lastEntry + 1)); b < 768; ++b) ASSERT_EQ(f.palette[b], before.palette[b]);
    }
}

// The entries keep their order of use but for the one moved: the pixels of
// the entries between the free one and 7 each move one place.
TEST(TextColour, EntriesBetweenMoveOnePlace) {
    Fixture f = darkPicture(12);
    f.unuse(3);
    const Fixture before = f;
    makeTextColoursReadable(f.pixels, f.palette, 11, true);
    for (size_t i = 0; i < f.pixels.size(); ++i) {
        int was = before.pixels[i], wanted = was >= 4 && was <= 7 ? was - 1 : was;
        ASSERT_EQ(f.pixels[i], wanted) << "a pixel of entry " << was;
    }
}

}  // namespace
}  // namespace studio
