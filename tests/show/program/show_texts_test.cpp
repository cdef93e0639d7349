/*
 * Checks that the captions of scenes 1 to 8 and the credits keep their fixed layout: lengths,
 * rows, effects and runs of spaces. The expected layout stands in tables walked in step with what
 * the program returns, so a text whose layout changes needs its table changed too. The letters
 * themselves are not compared; only the separator and blank lines of the credits are matched in
 * full. Both tests judge characters and spaces with the same three helpers.
 */
#include <gtest/gtest.h>

#include <string>

#include "show/program/scenes.h"
#include "show/program/show_texts.h"

namespace {

bool inFont(std::string_view s) {
    // Space to Z, codes 32 to 90, pass, so lower-case letters fail. A byte above 127 fails as
    // well: it is negative where char is signed and above 90 where it is not.
    for (char c : s)
        if (c < 32 || c > 90) return false;
    return true;
}

size_t trailingSpaces(std::string_view s) {
    // The loop tests the size before it indexes, so an empty string gives 0.
    size_t n = 0;
    while (n < s.size() && s[s.size() - 1 - n] == ' ') ++n;
    return n;
}

// An empty string counts as all spaces too, since 0 equals 0; the separate length checks tell it
// from a real pause line.
bool allSpaces(std::string_view s) { return trailingSpaces(s) == s.size(); }

// A caption as the script fixes it: (length, row) of each line, or for a
// scroller its length and the run of spaces that ends it.
struct CaptionShape {
    show::CaptionEffect effect;
    std::vector<std::pair<size_t, int>> lines;
    size_t scrollLength = 0, scrollSpaces = 0;
};

// Entry 0 belongs to scene 1. The {7, 1} that ends the second entry is a pause of seven spaces on
// row 1.
const CaptionShape kShapes[8] = {
    {show::CaptionEffect::scroll, {}, 196, 15},
    {show::CaptionEffect::rise, {{14, 2}, {10, 3}, {12, 4}, {12, 5}, {4, 6}, {7, 1}}},
    {show::CaptionEffect::interlace, {{14, 2}, {14, 3}, {13, 4}, {11, 5}, {10, 6}, {4, 1}}},
    {show::CaptionEffect::scroll, {}, 207, 17},
    {show::CaptionEffect::rise, {{13, 2}, {13, 3}, {12, 4}, {12, 5}, {7, 6}, {4, 1}}},
    {show::CaptionEffect::interlace, {{15, 1}, {14, 2}, {12, 3}, {11, 4}, {10, 5}, {6, 6}, {4, 1}}},
    {show::CaptionEffect::scroll, {}, 134, 18},
    {show::CaptionEffect::rise, {{14, 3}, {10, 4}, {6, 5}, {4, 1}}},
};

TEST(ShowTexts, CaptionsHaveTheScriptsShape) {
    for (uint8_t scene = 1; scene <= 8; ++scene) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        const CaptionShape& shape = kShapes[scene - 1];
        auto caption = show::sceneCaption(scene);
        EXPECT_EQ(show::sceneList()[scene - 1].effect, shape.effect);
        if (shape.effect == show::CaptionEffect::scroll) {
            // Must stop the test on failure, because caption[0] is read next.
            ASSERT_EQ(caption.size(), 1u);
            EXPECT_EQ(caption[0].text.size(), shape.scrollLength);
            EXPECT_EQ(trailingSpaces(caption[0].text), shape.scrollSpaces);
            EXPECT_TRUE(inFont(caption[0].text));
            EXPECT_NE(caption[0].text.front(), ' ');
            continue;
        }
        ASSERT_EQ(caption.size(), shape.lines.size());
        for (size_t i = 0; i < caption.size(); ++i) {
            const auto& line = caption[i];
            EXPECT_EQ(line.text.size(), shape.lines[i].first) << '"' << line.text << '"';
            EXPECT_EQ(line.row, shape.lines[i].second) << '"' << line.text << '"';
            EXPECT_TRUE(inFont(line.text));
            bool last = i + 1 == caption.size();
            // Words fill their lines; the last line is the pause of spaces.
            EXPECT_EQ(allSpaces(line.text), last) << '"' << line.text << '"';
            if (!last) {
                EXPECT_TRUE(line.text.front() != ' ' && line.text.back() != ' ') << '"' << line.text << '"';
            }
        }
    }
    EXPECT_TRUE(show::sceneCaption(0).empty());
    EXPECT_TRUE(show::sceneCaption(9).empty());
}

TEST(ShowTexts, CreditsHaveTheirLinesInPlace) {
    // t text, b blank, s separator, with the length of each text line.
    const std::string kinds = "ttttttsttttbttttttttttstbttttttbtttttttttbttttbttttbttttbtttbbtbbbbb";
    const size_t lengths[] = {14, 15, 15, 15, 15, 15, 14, 15, 15, 15, 14, 15, 14, 15, 15, 14, 15, 15,
                              14, 14, 15, 15, 15, 15, 14, 14, 15, 14, 15, 14, 15, 15, 15, 14, 14, 15,
                              15, 14, 15, 15, 15, 15, 15, 14, 14, 14, 15, 15, 15, 14, 15, 15};
    auto lines = show::creditsLines();
    ASSERT_EQ(lines.size(), 68u);
    ASSERT_EQ(kinds.size(), 68u);
    size_t text = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1) + " \"" + std::string(lines[i]) + "\"");
        EXPECT_TRUE(inFont(lines[i]));
        switch (kinds[i]) {
            case 's': EXPECT_EQ(lines[i], "- - - - - - - -"); break;
            case 'b': EXPECT_EQ(lines[i], "               "); break;
            default:
                // Stops the test before an index past the table; text moves on at text lines only,
                // not with i.
                ASSERT_LT(text, std::size(lengths));
                EXPECT_EQ(lines[i].size(), lengths[text++]);
                EXPECT_FALSE(allSpaces(lines[i]));
                // Centred: the spaces on either side differ by one at most.
                size_t lead = lines[i].find_first_not_of(' '), trail = trailingSpaces(lines[i]);
                // The values are unsigned, so the larger comes first: 2 - 3 would wrap round to a
                // huge number.
                EXPECT_LE(lead > trail ? lead - trail : trail - lead, 1u);
        }
    }
    // The table holds 52 lengths, so this shows that none was left over.
    EXPECT_EQ(text, 52u);
}

}  // namespace
