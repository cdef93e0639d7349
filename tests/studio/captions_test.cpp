// The show's words from content/texts.txt: the shipped texts keep the shapes
// the show's timing rests on, every rule the program needs is one line at
// build time that names the file and the line, and other shapes are an
// author's to choose.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "content/captions.h"
#include "content_support.h"
#include "support/texts_shapes.h"

namespace studio {
namespace {

using namespace content_test;

// Checks the caption and credits texts in three ways. The shipped file is read and compared, scene
// by scene and line by line, with the tables in texts_shapes. Each broken-rule case then edits one
// place in a copy of that file, runs a quick build on it and compares the end of the build's log
// with the expected message. The last test parses a text held in memory, so it depends on neither
// the shipped words nor the tables. The two helpers for spaces serve the first test, and lineOf
// works out the line numbers that the messages must carry.
size_t trailingSpaces(const std::string& s) {
    // The size is tested before the index is formed, so an empty string gives 0 and the unsigned
    // subtraction cannot wrap. "AB  " gives 2.
    size_t n = 0;
    while (n < s.size() && s[s.size() - 1 - n] == ' ') ++n;
    return n;
}

// An empty string counts as all spaces too (0 == 0), so the length checks have to tell a pause
// from an empty line.
bool allSpaces(const std::string& s) { return trailingSpaces(s) == s.size(); }

TEST(ShippedTexts, KeepTheShapesTheShowsTimingRestsOn) {
    std::string error;
    auto texts = readShowTexts(kContent + "/texts.txt", "content/texts.txt", error);
    ASSERT_TRUE(texts) << error;
    for (size_t s = 0; s < texts->captions.size(); ++s) {
        SCOPED_TRACE("scene " + std::to_string(s + 1));
        const texts_shapes::CaptionShape& shape = texts_shapes::kCaptions[s];
        const TextsCaption& caption = texts->captions[s];
        EXPECT_EQ(caption.effect, shape.effect);
        if (shape.effect == CaptionEffect::scroll) {
            // A scroller is held as one line however many barred pieces the file writes it in. The
            // assertion ends the whole test, not just this scene, before lines[0] is read.
            ASSERT_EQ(caption.lines.size(), 1u);
            const std::string& t = caption.lines[0].text;
            EXPECT_EQ(t.size(), shape.scrollLength);
            EXPECT_EQ(trailingSpaces(t), shape.scrollSpaces);
            EXPECT_NE(t.front(), ' ');
            // A scroller has no rows and no closing line of spaces, so the checks below do not
            // apply to it.
            continue;
        }
        // The loop indexes both lists with i, so unequal counts must stop the test here.
        ASSERT_EQ(caption.lines.size(), shape.lines.size());
        for (size_t i = 0; i < caption.lines.size(); ++i) {
            const TextsLine& line = caption.lines[i];
            SCOPED_TRACE('"' + line.text + '"');
            EXPECT_EQ(line.text.size(), shape.lines[i].length);
            EXPECT_EQ(line.row, shape.lines[i].row);
            // Words fill their lines; the last line is the pause of spaces.
            bool last = i + 1 == caption.lines.size();
            // This works both ways: it fails for a blank line among the words and for a last line
            // that has words.
            EXPECT_EQ(allSpaces(line.text), last);
            if (!last) {
                EXPECT_TRUE(line.text.front() != ' ' && line.text.back() != ' ');
            }
        }
    }
    ASSERT_EQ(texts->credits.size(), texts_shapes::kCreditsKinds.size());
    // Counts only the lines of words, so it falls behind i at each separator or blank line. It is
    // the index into kCreditsTextLengths.
    size_t text = 0;
    for (size_t i = 0; i < texts->credits.size(); ++i) {
        const std::string& line = texts->credits[i];
        SCOPED_TRACE("credits line " + std::to_string(i + 1) + " \"" + line + "\"");
        // 's' and 'b' stand for fixed lines that must match exactly; any other letter marks a line
        // of words, checked by its length and centring alone.
        switch (texts_shapes::kCreditsKinds[i]) {
            case 's': EXPECT_EQ(line, texts_shapes::kSeparatorLine); break;
            case 'b': EXPECT_EQ(line, texts_shapes::kBlankLine); break;
            default: {
                ASSERT_LT(text, std::size(texts_shapes::kCreditsTextLengths));
                // EXPECT_EQ evaluates its arguments once, so text moves on by exactly one whether
                // or not the lengths agree.
                EXPECT_EQ(line.size(), texts_shapes::kCreditsTextLengths[text++]);
                EXPECT_FALSE(allSpaces(line));
                // Centred: the spaces on either side differ by one at most.
                size_t lead = line.find_first_not_of(' '), trail = trailingSpaces(line);
                // The sizes are unsigned, so the smaller is taken from the larger. "   STARRING
                // " has 3 and 3, a difference of 0.
                EXPECT_LE(lead > trail ? lead - trail : trail - lead, 1u);
            }
        }
    }
    // The assertion in the loop catches too many lines of words; this catches too few.
    EXPECT_EQ(text, std::size(texts_shapes::kCreditsTextLengths));
}

// The line (from 1) on which `text` first stands.
int lineOf(const std::string& source, const std::string& text) {
    size_t at = source.find(text);
    // Lines count from 1, so 0 marks a text that is not there.
    if (at == std::string::npos) return 0;
    return 1 + int(std::count(source.begin(), source.begin() + long(at), '\n'));
}

// One broken rule: the shipped file with `from` replaced by `to` (and, with
// `cutRest`, all that follows it left out), and the message the build stops
// with, on the line where `at` stands (`to` when empty; no line for a fault of
// the whole file).
struct BadText {
    // Becomes part of both the test's name and its scratch folder's, so it must be unique and made
    // of letters and digits.
    const char* name;
    // `from` must occur in the shipped file, and only its first occurrence is replaced.
    std::string from, to;
    std::string message;
    std::string at = {};
    bool onALine = true;
    bool cutRest = false;
};

const std::string kShipped = fileText(kContent + "/texts.txt");

class BadTexts : public ::testing::TestWithParam<BadText> {};

TEST_P(BadTexts, StopTheBuildWithOneLineBeforeAnyRender) {
    const BadText& c = GetParam();
    fs::path dir = scratch(std::string("bad-texts-") + c.name);
    fs::path content = dir / "content";
    // The whole folder is copied so that the text is the only thing that differs from the shipped
    // content.
    fs::copy(kContent, content, fs::copy_options::recursive);
    std::string source = kShipped;
    size_t at = source.find(c.from);
    // When the shipped words change, a case whose `from` is gone stops here; replace() would throw
    // on npos.
    ASSERT_NE(at, std::string::npos) << c.from;
    source.replace(at, c.cutRest ? std::string::npos : c.from.size(), c.to);
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // build reads it.
    std::ofstream(content / "texts.txt") << source;

    StandInPovray povray;
    setenv("FAKE_POVRAY_LOG", (dir / "povray.log").c_str(), 1);
    BuildOptions o;
    o.contentDir = content.string();
    o.outDir = (dir / "show").string();
    o.cacheDir = (dir / "cache").string();
    std::string log;
    EXPECT_FALSE(quickBuild(o, log));
    std::string where = (content / "texts.txt").string();
    // The line is looked up in the edited text, so line ends that the edit adds are counted.
    if (c.onALine) where += ":" + std::to_string(lineOf(source, c.at.empty() ? c.to : c.at));
    std::string want = where + ": " + c.message;
    // Only the end of the log is compared, so the message must be the last thing in it, without a
    // line end after it. std::min keeps the subtraction from wrapping when the log is the shorter.
    EXPECT_EQ(log.substr(log.size() - std::min(log.size(), want.size())), want) << log;
    EXPECT_EQ(std::count(want.begin(), want.end(), '\n'), 0);
    EXPECT_FALSE(fs::exists(dir / "povray.log")) << "POV-Ray ran";
    EXPECT_FALSE(fs::exists(dir / "show" / "lumorix.dat"));
}

// The shared tail of the messages about characters. Codes 32 to 90 are 59 characters: the space,
// 15 signs, 10 digits, 7 more signs and 26 capitals.
const std::string kFont =
    ", which the font lacks; it has the space, the capitals A to Z, the digits and "
    "!\"#$%&'()*+,-./:;<=>?@ (codes 32 to 90)";

// Scene, line and character numbers in these messages follow from the shipped text and must change
// with it. The over-long scroller, for instance, adds 60 letters to the 196 there by the reported
// line, giving 256, one too many.
INSTANTIATE_TEST_SUITE_P(
    Rules, BadTexts,
    ::testing::Values(
        BadText{"ACaptionLineLongerThanItsRow", "row 4 |WITH NO SEAM|", "row 4 |WITH NO SEAM, AT|",
                "scene 2, caption line 3 has 16 characters; a row holds 15"},
        BadText{"ACreditsLineLongerThanItsRow", "|   STARRING   |", "|    STARRING    |",
                "credits line 13 has 16 characters; a line holds 15"},
        BadText{"LowerCase", "row 5 |ADIEU!|", "row 5 |Adieu!|",
                "scene 8, caption line 3 has \"d\" (code 100), a lower-case letter" + kFont},
        BadText{"OutsideAscii", "row 4 |THEN A BOW|", "row 4 |THEN \xc3\x80 BOW|",
                "scene 8, caption line 2 has \"\xc3\x80\", a character outside ASCII" + kFont},
        BadText{"ATab", "|  THE VGA DAC  |", "|  THE VGA\tDAC  |", "credits line 14 has a tab" + kFont},
        BadText{"AScrollerCharacter", "AND ENJOY THE SHOW!", "AND ENJOY THE SHOW{",
                "scene 1, the scroller has \"{\" (code 123)" + kFont},
        BadText{"ARowBelowTheScreen", "row 6 |END.|", "row 7 |END.|",
                "scene 2, caption line 5 is in row \"7\"; the rows are 1 to 6 from the top"},
        BadText{"RowZero", "row 2 |NO PIXEL MOVES|", "row 0 |NO PIXEL MOVES|",
                "scene 3, caption line 1 is in row \"0\"; the rows are 1 to 6 from the top"},
        BadText{"AScrollerWithoutItsSpaces", "AND ENJOY THE SHOW!               |", "AND ENJOY THE SHOW!   |",
                "scene 1, the scroller ends with 3 spaces; it needs 15 to carry its last words across the band"},
        BadText{"AScrollerOfMoreThan255", "|TO MOVE ON, OR SIT BACK",
                "|" + std::string(60, 'X') + "|\n|TO MOVE ON, OR SIT BACK",
                "scene 1, the scroller has 256 characters by this line; a scroller holds 255",
                "|TO MOVE ON, OR SIT BACK"},
        BadText{"NoClosingBar", "row 3 |ONE CIRCLE|", "row 3 |ONE CIRCLE", "the text has no closing bar |"},
        BadText{"WordsAfterTheBar", "row 3 |ONE CIRCLE|", "row 3 |ONE CIRCLE| AND MORE",
                "after the closing bar of a text only a comment may follow, not \"AND MORE\""},
        BadText{"NoBars", "row 3 |ONE CIRCLE|", "row 3 ONE CIRCLE",
                "a text is written between bars, |LIKE THIS|, spaces and all"},
        BadText{"AnUnknownEffect", "scene 3 interlace", "scene 3 fade",
                "scene 3 has the effect \"fade\"; the effects are rise, interlace and scroll"},
        BadText{"ASceneNine", "scene 8 rise", "scene 9 rise",
                "\"scene 9\": the scenes are 1 to 8 (\"scene N EFFECT\")"},
        BadText{"ASceneTwice", "scene 5 rise", "scene 4 rise",
                "scene 4 has a block already, at line " + std::to_string(lineOf(kShipped, "scene 4 scroll"))},
        BadText{"ARowInAScroller", "|PLAIN C++, AND", "row 2 |PLAIN C++, AND",
                "scene 4 scrolls its caption: write the scroller's text between bars, |LIKE THIS| (no rows, no "
                "pauses)"},
        BadText{"ALineWithoutItsRow", "row 3 |DURING A FADE,|", "|DURING A FADE,|",
                "scene 3 interlaces its caption: each line is \"row N |TEXT|\" or \"pause N\""},
        BadText{"APauseOfNothing", "pause 7", "pause none",
                "\"pause none\": a pause is a number of letters' time, 1 to 1000 (0.4 s each)"},
        BadText{"ATextBeforeAnyBlock", "scene 1 scroll", "|HELLO|\nscene 1 scroll",
                "a block starts with its heading, \"scene N EFFECT\" or \"credits\""},
        BadText{"NoCredits", "\ncredits\n", "\n", "the credits have no block (\"credits\")", {}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// What the program handles is the author's: other line counts and lengths, a
// scene without a caption, any effect in any scene, long pauses, any number of
// credits lines.
TEST(AuthorTexts, OtherShapesThanTheShippedOnesAreTaken) {
    // Every line ends in \r\n, which must not leak into the texts. A # between bars is a character
    // of the text; after the closing bar it starts a comment.
    std::string source =
        "# a show of one's own\r\n"
        "scene 1 rise\r\n"
        "row 1 |GOODBYE, FRIEND|  # 15 characters: a row's worth\r\n"
        "row 6 |#1|\r\n"
        "pause 20\r\n"
        "scene 2 scroll\r\n"
        "scene 3 scroll\r\n"
        "|ONE |\r\n"
        "  |AND TWO|\r\n"
        "||\r\n"
        "|               |\r\n"
        "scene 4 interlace\r\n"
        "row 3 ||\r\n"
        "scene 5 interlace\r\n"
        "scene 6 rise\r\n"
        "scene 7 rise\r\n"
        "scene 8 rise\r\n"
        "row 2 |A|\r\n"
        "credits\r\n";
    // 300 lines are more than a count held in one byte could reach.
    for (int i = 0; i < 300; ++i) source += "|LINE " + std::to_string(i) + "|\r\n";
    std::string error;
    auto t = parseShowTexts(source, "texts.txt", error);
    ASSERT_TRUE(t) << error;
    // The pause of 20 becomes lines of spaces no longer than a row, 15 and then 5, both in row 1.
    const std::vector<TextsLine> scene1 = {
        {"GOODBYE, FRIEND", 1}, {"#1", 6}, {std::string(15, ' '), 1}, {std::string(5, ' '), 1}};
    ASSERT_EQ(t->captions[0].lines.size(), scene1.size());
    for (size_t i = 0; i < scene1.size(); ++i) {
        EXPECT_EQ(t->captions[0].lines[i].text, scene1[i].text);
        EXPECT_EQ(t->captions[0].lines[i].row, scene1[i].row);
    }
    EXPECT_EQ(t->captions[1].effect, CaptionEffect::scroll);
    EXPECT_TRUE(t->captions[1].lines.empty());
    ASSERT_EQ(t->captions[2].lines.size(), 1u);
    // The pieces are joined with nothing between them, so the space after ONE comes from inside
    // its bars, and || adds nothing.
    EXPECT_EQ(t->captions[2].lines[0].text, "ONE AND TWO" + std::string(15, ' '));
    // Rows run from 1 to 6, so 0 means that a scroller's line has none.
    EXPECT_EQ(t->captions[2].lines[0].row, 0);
    EXPECT_EQ(t->captions[3].effect, CaptionEffect::interlace);
    // An empty text with a row is kept as a line, unlike scene 5, which has no lines at all.
    ASSERT_EQ(t->captions[3].lines.size(), 1u);
    EXPECT_EQ(t->captions[3].lines[0].text, "");
    EXPECT_TRUE(t->captions[4].lines.empty());
    EXPECT_EQ(t->credits.size(), 300u);
    EXPECT_EQ(t->credits[299], "LINE 299");
}

}  // namespace
}  // namespace studio
