/*
 * Checks the text and picture effects pixel by pixel and counts the retraces they take. TextBench
 * sets up graphics mode, the font and the keyboard handler; a test then copies the screen, works
 * out the expected picture from that copy and the glyph bytes, runs an effect and compares. Steps
 * in between are seen through the onFrame hook, which delivers a picture at each retrace. The font
 * and the skip flag are globals of the show, so the bench must exist before an effect is called.
 * The music routine argument is null throughout.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "pc/ports_and_modes.h"
#include "show/base/skip_keys.h"
#include "show/program/text_effects.h"
#include "show_run.h"

using show_test::TestMachine;

namespace {

constexpr uint32_t kScreen = 0xA0000;

// Mode 13h with the fixture's font and a patterned screen.
struct TextBench {
    TestMachine t;
    std::vector<uint8_t> fontBytes = show_fixture::font();

    TextBench() {
        show::setVideoMode(pc::videoMode::kGraphics);
        // The effects find the font through this global, so its bytes must be in the machine's
        // memory before the first draw. The size is kept in 16 bits.
        show::textEffects.font = show::Font{t.m().getMem(uint32_t(fontBytes.size())), uint16_t(fontBytes.size())};
        t.m().memory().writeBlock(show::textEffects.font.data.linear(), fontBytes.data(), uint32_t(fontBytes.size()));
        show::installKeyboardHandler();
        // The flag outlives a test, and PresetSkipTest leaves it set; without this reset the next
        // effect would stop at once.
        show::skipKeys.skipFlag = 0;
    }
    uint8_t* screen() { return t.m().memory().raw(kScreen); }
    std::vector<uint8_t> screenCopy() { return std::vector<uint8_t>(screen(), screen() + 64000); }
    void fillPattern() {
        // Values run from 100 to 196 and are never 0, so cleared pixels stand out. Neighbours
        // differ by 7 across and by 10 down, modulo 97, so a picture shifted by one pixel or line
        // does not match.
        for (int i = 0; i < 64000; ++i) screen()[i] = uint8_t(100 + (i * 7 + i / 320) % 97);
    }
    // A glyph is 28 rows of 21 bytes, 588 in all, starting with the space: 'A' begins at (65 - 32)
    // * 588 = 19404. Callers must keep c within 32 to 90.
    uint8_t glyph(char c, int row, int col) const { return fontBytes[(c - 32) * 588 + row * 21 + col]; }
    uint64_t retraces() { return t.m().vga().retraceCount(); }
    // What a transparent glyph draw over `under` at (x, top) gives.
    void overlay(std::vector<uint8_t>& under, char c, int x, int top) const {
        if (c < 32 || c > 90) return;  // drawn as a space
        for (int m = 0; m < 28; ++m)
            for (int k = 0; k < 21; ++k)
                if (uint8_t g = glyph(c, m, k)) under[(top + m) * 320 + x + k] = g;
    }
};

using CaptionEffect = void (*)(std::string_view, uint8_t, show::MusicRoutine);

// firstColumn is (320 - 21 * drawn) / 2 rounded down: 15 characters give 5 / 2 = 2 and one gives
// 299 / 2 = 149. An empty text draws nothing, so its 0 is not used. At most 15 characters are
// drawn, as 16 would need 336 pixels.
struct CaptionCase {
    const char* name;
    CaptionEffect effect;
    std::string text;
    int firstColumn;
    int drawn;
};

class CaptionTest : public ::testing::TestWithParam<CaptionCase> {};

// Both caption effects: 28 retraces a drawn character, centred, the glyphs
// transparent over what was there, nothing else touched.
TEST_P(CaptionTest, DrawsCentredGlyphsAt28RetracesACharacter) {
    TextBench b;
    b.fillPattern();
    std::vector<uint8_t> expected = b.screenCopy();
    const CaptionCase& c = GetParam();
    // Text rows stand 31 lines apart, counted from 1, so the row 3 passed below has its top at 2 *
    // 31 = 62.
    for (int i = 0; i < c.drawn; ++i) b.overlay(expected, c.text[i], c.firstColumn + 21 * i, 62);
    uint64_t before = b.retraces();
    c.effect(c.text, 3, nullptr);
    EXPECT_EQ(b.retraces() - before, uint64_t(28 * c.drawn));
    EXPECT_TRUE(b.screenCopy() == expected);
}

const std::string kFifteen = "ABCDEFGHIJKLMNO";
INSTANTIATE_TEST_SUITE_P(
    Captions, CaptionTest,
    ::testing::Values(CaptionCase{"Rise15", show::riseText, kFifteen, 2, 15},
                      CaptionCase{"Interlace15", show::interlaceText, kFifteen, 2, 15},
                      CaptionCase{"Rise20DrawsFirst15", show::riseText, kFifteen + "PQRST", 2, 15},
                      CaptionCase{"Interlace20DrawsFirst15", show::interlaceText, kFifteen + "PQRST", 2, 15},
                      CaptionCase{"RiseOneCharacter", show::riseText, "Z", 149, 1},
                      CaptionCase{"Interlace14", show::interlaceText, "ABCDEFGHIJKLMN", 13, 14},
                      CaptionCase{"RiseEmpty", show::riseText, "", 0, 0},
                      CaptionCase{"InterlaceEmpty", show::interlaceText, "", 0, 0},
                      CaptionCase{"RiseSpacesArePauses", show::riseText, "    ", 118, 4},
                      CaptionCase{"InterlaceSpacesArePauses", show::interlaceText, "    ", 118, 4},
                      CaptionCase{"RiseOutsideTheFontDrawsNothing", show::riseText, "ab~", 128, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The rise shows, after step j of a letter, its top j rows at the row's bottom;
// the restore leaves no trail of earlier steps.
TEST(RiseText, LettersRiseOutOfTheRowsBottomWithoutATrail) {
    TextBench b;
    b.fillPattern();
    const std::vector<uint8_t> background = b.screenCopy();
    std::vector<std::vector<uint8_t>> frames;
    // The pixels are copied, so that each step can be compared after the effect has ended.
    b.t.host().onFrame = [&](const pc::FrameView& f) { frames.emplace_back(f.pixels, f.pixels + 64000); };
    show::riseText("H", 2, nullptr);
    ASSERT_EQ(frames.size(), 28u);
    const int x = 149, base = 31;
    // Frame 0 comes before the first step is drawn, so frame n shows the screen after step n. Step
    // 28 follows the last retrace and is in no frame, hence the end at 27.
    for (int step = 1; step < 28; ++step) {
        std::vector<uint8_t> expected = background;
        int k = 28 - step;  // the glyph's top stands k lines below its place
        for (int m = 0; m < step; ++m)
            for (int c = 0; c < 21; ++c)
                if (uint8_t g = b.glyph('H', m, c)) expected[(base + k + m) * 320 + x + c] = g;
        ASSERT_TRUE(frames[step] == expected) << "after step " << step;
    }
}

// Step s draws row 2 * (s - 1) up to step 14; step 15 then draws row 27, step 16 row 25, and so on
// down to row 1.
TEST(InterlaceText, EvenRowsComeTopDownThenOddRowsBottomUp) {
    TextBench b;
    std::vector<std::vector<uint8_t>> frames;
    b.t.host().onFrame = [&](const pc::FrameView& f) { frames.emplace_back(f.pixels, f.pixels + 64000); };
    show::interlaceText("W", 1, nullptr);
    ASSERT_EQ(frames.size(), 28u);
    auto rowDrawn = [&](const std::vector<uint8_t>& s, int m) { return s[m * 320 + 149] != 0; };
    // After 14 steps: the even rows, no odd one; after 15: row 27 as well.
    for (int m = 0; m < 28; ++m) EXPECT_EQ(rowDrawn(frames[14], m), m % 2 == 0) << m;
    EXPECT_TRUE(rowDrawn(frames[15], 27));
    EXPECT_FALSE(rowDrawn(frames[15], 25));
    // Row 1 comes with the last step, after the last frame, so it is read from the screen itself.
    EXPECT_TRUE(rowDrawn(b.screenCopy(), 1));
}

TEST(ScrollText, MovesTheBand3PixelsARetraceAndTouchesNothingElse) {
    TextBench b;
    b.fillPattern();
    const std::vector<uint8_t> before = b.screenCopy();
    uint64_t start = b.retraces();
    show::scrollText("AB", nullptr);
    // Two characters are 42 pixels, and 42 / 3 = 14.
    EXPECT_EQ(b.retraces() - start, 14u);
    std::vector<uint8_t> after = b.screenCopy();
    for (int y = 0; y < 200; ++y) {
        bool band = y >= 171 && y <= 198;
        for (int x = 0; x < 320; ++x) {
            uint8_t want = before[y * 320 + x];
            if (band) {
                // 42 pixels moved in: the old band shifted left, then A and B.
                int from = x + 42;
                int m = y - 171;
                // Column 277 takes the old column 319, 278 the first column of A, and 299 the
                // first of B. The zeros of a glyph count here: the scroller does not let the old
                // picture show through.
                want = from < 320 ? before[y * 320 + from] : b.glyph(from - 320 < 21 ? 'A' : 'B', m, (from - 320) % 21);
            }
            ASSERT_EQ(after[y * 320 + x], want) << x << "," << y;
        }
    }
}

TEST(RollCreditsLine, EntersAtTheBottomAndMovesTheWindow29Lines) {
    TextBench b;
    b.fillPattern();
    const std::vector<uint8_t> before = b.screenCopy();
    show::rollCreditsLine("ABC", nullptr);
    std::vector<uint8_t> after = b.screenCopy();
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint8_t want;
            if (y < 41 || y > 159) want = before[y * 320 + x];
            else if (y < 130) want = before[(y + 29) * 320 + x];  // lines 70..158 moved up
            else if (y == 130) want = before[159 * 320 + x];      // the old bottom line
            else if (y == 131) want = 0;                          // the empty line between
            else {
                int m = y - 132, col = x - 128;  // 3 characters start at column 128
                want = col >= 0 && col < 63 ? b.glyph("ABC"[col / 21], m, col % 21) : 0;
            }
            ASSERT_EQ(after[y * 320 + x], want) << x << "," << y;
        }
    }
}

TEST(RollCreditsLine, IsPacedByTheScreenMemoryBusAlone) {
    auto duration = [](double busMBps) {
        pc::Settings s;
        s.vgaBusMBps = busMBps;
        TestMachine t(s);
        show::setVideoMode(pc::videoMode::kGraphics);
        uint64_t bytes = t.m().memory().vgaBytesMoved();
        pc::Nanoseconds start = t.m().clock().now();
        // Fifteen spaces still cost full glyph rows, so the byte count is that of the widest line.
        show::rollCreditsLine("               ", nullptr);
        pc::Nanoseconds took = t.m().clock().now() - start;
        // Each of the 29 scrolls reads and writes 37760 bytes, line 159 is cleared
        // once and 28 rows of 15 glyph rows of 21 bytes go in; nothing else takes
        // time, no retrace is waited for.
        uint64_t moved = t.m().memory().vgaBytesMoved() - bytes;
        // One scroll moves 118 lines of 320 bytes, which is 37760. The sum is 2199220 bytes, about
        // 275 ms at 8 MB/s.
        EXPECT_EQ(moved, 29u * 2 * 37760 + 320 + 28 * 15 * 21);
        // Bytes divided by MB/s give microseconds, so the factor 1e3 turns them into nanoseconds.
        EXPECT_NEAR(double(took), double(moved) * 1e3 / busMBps, 1.0);
        return took;
    };
    pc::Nanoseconds slow = duration(8), fast = duration(16);
    EXPECT_NEAR(double(slow) / double(fast), 2.0, 1e-6);
}

TEST(SlideFrameUp, MovesTheFrameTo5AndClearsTheLinesBelow) {
    TextBench b;
    b.fillPattern();
    std::vector<uint8_t> frame(22650);
    // Values run from 1 to 199, so no frame pixel can pass for a cleared one.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(1 + i % 199);
    b.t.m().memory().writeBlock(show::frameBuffer.linear(), frame.data(), uint32_t(frame.size()));
    show::showFrameBuffer(show::kFrameTop);
    const std::vector<uint8_t> before = b.screenCopy();
    show_test::holdKey(b.t, 0x01, 0.0, 1.0);  // the slide does not look at the flag
    uint64_t start = b.retraces();
    show::slideFrameUp(show::frameBuffer, nullptr);
    EXPECT_EQ(b.retraces() - start, 20u);
    std::vector<uint8_t> after = b.screenCopy();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8_t want = before[y * 320 + x];
            if (x >= 80 && x < 230) {
                // The frame is 150 pixels wide, in columns 80 to 229, and 150 of its lines are
                // checked.
                if (y >= 5 && y < 155) want = frame[(y - 5) * 150 + x - 80];
                else if (y >= 155 && y < 175) want = 0;
            }
            ASSERT_EQ(after[y * 320 + x], want) << x << "," << y;
        }
}

struct SkipCase {
    const char* name;
    std::function<void()> effect;
    uint64_t retraces;
    bool screenChanged;
};

class PresetSkipTest : public ::testing::TestWithParam<SkipCase> {};

// With the flag already set: the scroller makes one step, the others none.
TEST_P(PresetSkipTest, AnEffectStartedAfterASkipReturnsAtItsFirstTest) {
    TextBench b;
    b.fillPattern();
    const std::vector<uint8_t> before = b.screenCopy();
    // Set after the bench is built, because its constructor clears the flag.
    show::skipKeys.skipFlag = 1;
    uint64_t start = b.retraces();
    GetParam().effect();
    EXPECT_EQ(b.retraces() - start, GetParam().retraces);
    EXPECT_EQ(b.screenCopy() != before, GetParam().screenChanged);
}

// The scroller's one retrace and changed screen show that it tests the flag after a step, while
// the others test it before drawing.
INSTANTIATE_TEST_SUITE_P(Effects, PresetSkipTest,
                         ::testing::Values(SkipCase{"Rise", [] { show::riseText("ABC", 2, nullptr); }, 0, false},
                                           SkipCase{"Interlace", [] { show::interlaceText("ABC", 2, nullptr); }, 0,
                                                    false},
                                           SkipCase{"Credits", [] { show::rollCreditsLine("ABC", nullptr); }, 0, false},
                                           SkipCase{"Scroll", [] { show::scrollText("ABC", nullptr); }, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextEffects, AKeyDuringALetterLeavesItAsDrawnSoFar) {
    TextBench b;
    // Letter 2 of a rise starts 28 retraces in; a key while its 5th step waits.
    pc::Nanoseconds t0 = pc::Vga::retraceStart(b.retraces() + 28 + 5) - 5 * pc::kNsPerMs;
    // The key is sent 5 ms before retrace 33, the one that step 5 of letter 2 waits for. That step
    // is still drawn, and the flag is noticed after it, which gives 28 + 5 retraces.
    b.t.m().clock().schedule(t0, [&] { b.t.m().keyboard().send({0x1C}); });
    uint64_t start = b.retraces();
    show::riseText("AAA", 2, nullptr);
    EXPECT_EQ(b.retraces() - start, 28u + 5u);
    // Letter 2 shows its top 5 rows, in lines 54..58; letter 3 never started.
    EXPECT_NE(b.screen()[(31 + 23) * 320 + 149], 0);
    EXPECT_NE(b.screen()[(31 + 27) * 320 + 149], 0);
    EXPECT_EQ(b.screen()[(31 + 22) * 320 + 149], 0);
    // Three letters start at column 128, so letter 2 stands at 149 and letter 3 would begin at
    // 170. The bench's screen is black here, so 0 means not drawn.
    EXPECT_EQ(b.screen()[(31 + 27) * 320 + 170], 0);
}

}  // namespace
