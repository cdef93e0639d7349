/*
 * Checks the scene table's timing and media choices as plain data, then runs one scene and the
 * credits on a test machine with a key sent at a chosen moment. Both runs need the show files
 * written, the show state loaded and the keyboard handler installed, in that order, before the
 * part starts. What a key did is judged afterwards from the pixels left on the screen and from the
 * simulated clock, so the limits are in machine time.
 */
#include <gtest/gtest.h>

#include "show/base/skip_keys.h"
#include "show/program/credits.h"
#include "show/program/scenes.h"
#include "show_run.h"

using show_test::TestMachine;

namespace {

struct DelayCase {
    uint16_t animSpeed;
    uint16_t half, single, twice;
};

TEST(SceneList, FrameDelaysFollowTheAnimSpeed) {
    // The results are 16-bit: half of 1 truncates to 0, and twice 40000 is 80000, which wraps to
    // 80000 - 65536 = 14464.
    const DelayCase cases[] = {{0, 0, 0, 0}, {1, 0, 1, 2}, {20, 10, 20, 40}, {40000, 20000, 40000, 14464}};
    for (const DelayCase& c : cases) {
        EXPECT_EQ(show::frameDelayMs(show::DelayRule::half, c.animSpeed), c.half) << c.animSpeed;
        EXPECT_EQ(show::frameDelayMs(show::DelayRule::single, c.animSpeed), c.single) << c.animSpeed;
        EXPECT_EQ(show::frameDelayMs(show::DelayRule::twice, c.animSpeed), c.twice) << c.animSpeed;
    }
    const show::DelayRule rules[] = {show::DelayRule::half,   show::DelayRule::single, show::DelayRule::single,
                                     show::DelayRule::single, show::DelayRule::single, show::DelayRule::single,
                                     show::DelayRule::half,   show::DelayRule::twice};
    auto scenes = show::sceneList();
    ASSERT_EQ(scenes.size(), 8u);
    // The index is zero-based: i == 1 is scene 2, and the slides at 3 and 6 are scenes 4 and 7.
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(scenes[i].delay, rules[i]) << i + 1;
        EXPECT_EQ(scenes[i].samples, i == 1 ? 2 : 1);
        EXPECT_EQ(scenes[i].music, i == 1 ? show::alternatingMusic : show::singleMusic);
        EXPECT_EQ(scenes[i].slideFirst, i == 3 || i == 6);
        EXPECT_EQ(scenes[i].datafile, "lumorix" + std::to_string(i + 1) + ".dat");
    }
}

// Both ends of each range are included. Callers run after the teardown's fade, so this goes by
// pixel values, not by visible brightness.
bool anyLit(TestMachine& t, int x0, int x1, int y0, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (show_test::pixel(t, x, y)) return true;
    return false;
}

// Scene 2's caption rises in rows 2 to 6; a key during its second line leaves
// the later lines unshown and the teardown follows at once.
TEST(Scenes, ASkipDuringTheSecondCaptionLineEndsTheCaption) {
    TestMachine t;
    show_test::writeShowFiles(t);
    show_test::loadShowState();
    show::installKeyboardHandler();
    // Once the animation plays, the caption has begun when row 2 shows something
    // left of the frame window.
    bool playing = false;
    // -1 until the caption is first seen, then the number of frames since.
    int sinceCaption = -1;
    pc::Nanoseconds keyAt = 0;
    t.host().onFrame = [&](const pc::FrameView& f) {
        // Row 2, column 75 of the frame window, whose corner is at (80, 25); frames 1 to 30 show
        // there as colours 33 to 62.
        int probe = f.pixels[27 * 320 + 155];
        if (!playing) {
            playing = f.pixels[0] == 0 && probe >= 33 && probe <= 62;
            return;
        }
        if (sinceCaption < 0) {
            for (int y = 31; y < 59 && sinceCaption < 0; ++y)
                for (int x = 0; x < 80; ++x)
                    if (f.pixels[y * 320 + x]) sinceCaption = 0;
            return;
        }
        // 392 frames for the first line and 40 more into the second. The count keeps rising, so
        // the equality sends the key once.
        if (++sinceCaption == 14 * 28 + 40) {
            keyAt = f.time;
            // The press and release codes of the space bar; the release is the press code with bit
            // 7 set.
            t.m().keyboard().send({0x39, 0xB9});
        }
    };
    show_test::runPart(t, [] { show::runScene(2); });
    ASSERT_GT(keyAt, 0);
    EXPECT_TRUE(anyLit(t, 0, 79, 31, 58));    // line 1
    EXPECT_TRUE(anyLit(t, 0, 79, 62, 89));    // line 2, partly
    EXPECT_FALSE(anyLit(t, 0, 79, 93, 151));  // lines 3 and 4
    EXPECT_FALSE(anyLit(t, 230, 319, 93, 151));
    EXPECT_FALSE(anyLit(t, 80, 229, 175, 182));  // line 5 below the frame
    // The key ends the line at its next step; the teardown's fade is all that follows.
    double after = show_test::seconds(t.m().clock().now() - keyAt);
    // The 64-retrace fade plus two retraces of slack, about 0.94 s.
    EXPECT_LT(after, 66 / 70.086);
    EXPECT_EQ(t.m().xms().handlesInUse(), 0u);
}

struct CreditsCase {
    const char* name;
    double keyAfterSeconds;  // from the start of the credits
    bool cut;
};

class CreditsSkipTest : public ::testing::TestWithParam<CreditsCase> {};

TEST_P(CreditsSkipTest, AKeyDuringTheRollLeavesTheRestUnshown) {
    TestMachine t;
    show_test::writeShowFiles(t);
    show_test::loadShowState();
    show::installKeyboardHandler();
    pc::Nanoseconds t0 = t.m().clock().now();
    // pressAt takes machine time, so the start of the credits is added.
    double keyAt = show_test::seconds(t0) + GetParam().keyAfterSeconds;
    t.pressAt(keyAt, "Enter");
    show_test::runPart(t, [] { show::runCredits(); });
    double took = show_test::seconds(t.m().clock().now() - t0);
    const double fade = 64 / 70.086;
    // One line is 29 scrolls of 2 x 37760 bytes at 8 MB/s, plus its glyph rows.
    const double line = (29.0 * 2 * 37760 + 320) * 125e-9;
    // A cut roll leaves only the fade-out: a key at 4.0 s ends the credits near 4.91 s. The full
    // roll takes two fades and 68 lines of about 0.274 s, some 20.4 s.
    if (GetParam().cut) {
        EXPECT_NEAR(took, GetParam().keyAfterSeconds + fade, 0.03);
    } else {
        EXPECT_GT(took, 2 * fade + 68 * line);
        EXPECT_LT(took, 2 * fade + 68 * line + 0.2);
    }
    EXPECT_FALSE(show::credits.closingPicture.picture.isNull());
    for (uint8_t c : t.m().vga().dac()) ASSERT_EQ(c, 0);
}

// The fade-in lasts about 0.91 s, so 0.4 s falls inside it and 4.0 s well into the roll.
INSTANTIATE_TEST_SUITE_P(Keys, CreditsSkipTest,
                         ::testing::Values(CreditsCase{"DuringTheFadeInIsDiscarded", 0.4, false},
                                           CreditsCase{"DuringTheRoll", 4.0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
