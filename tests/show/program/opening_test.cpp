#include <gtest/gtest.h>

#include "pc/ports_and_modes.h"
#include "show/base/skip_keys.h"
#include "show/program/opening.h"
#include "show_run.h"

using show_test::TestMachine;

namespace {

struct OpeningRun {
    uint64_t retraces = 0;
    double seconds = 0;
};

// The opening on the fixture's main datafile, optionally with a skip key held
// down all through it.
OpeningRun runOpening(TestMachine& t, bool holdSkip) {
    show_test::writeShowFiles(t);
    show_test::loadShowState();
    show_test::loadOpeningMusic();
    show::installKeyboardHandler();
    if (holdSkip) show_test::holdKey(t, 0x39, show_test::seconds(t.m().clock().now()), 20.0);
    uint64_t r0 = t.m().vga().retraceCount();
    pc::Nanoseconds t0 = t.m().clock().now();
    show_test::runPart(t, [] { show::runOpening(); });
    return {t.m().vga().retraceCount() - r0, show_test::seconds(t.m().clock().now() - t0)};
}

// On the fast machine the pictures' reading and decoding take no time, so what is
// left is the fades and the waits.
TEST(Opening, LastsAbout12SecondsWithoutKeys) {
    TestMachine t(testing_support::fastMachine());
    OpeningRun run = runOpening(t, false);
    // 4.7 + 2.8 + 4.8 s: seven 64-retrace fades and 6 s of waits.
    EXPECT_NEAR(run.seconds, 7 * 64 / 70.086 + 6.0, 0.05);
    // On the default machine each title picture is read and decoded, in the
    // dark, in a few retraces.
    TestMachine slow;
    OpeningRun slower = runOpening(slow, false);
    EXPECT_GT(slower.seconds - run.seconds, 0.05);
    EXPECT_LT(slower.seconds - run.seconds, 0.3);
}

TEST(Opening, ASkipAtEveryWaitLeavesTheSevenFades) {
    TestMachine t(testing_support::fastMachine());
    OpeningRun run = runOpening(t, true);
    // Each wait ends after one 10 ms step, well before the next fade's first
    // retrace: the seven fades and the black-out before each picture, about 6.4 s.
    EXPECT_EQ(run.retraces, 7u * 64 + 3);
    EXPECT_NEAR(run.seconds, 6.4, 0.05);
}

TEST(Opening, PictureOneShowsColours0To40ThenColour255AsWhite) {
    TestMachine t;
    struct Seen {
        bool colour100Lit = false;
        pc::Nanoseconds firstWhite = -1;
        uint8_t maxWhite = 0;
        int pictures = 0;
        int lastPicture = 0;
    } seen;
    t.host().onFrame = [&](const pc::FrameView& f) {
        if (f.mode != pc::videoMode::kGraphics) return;
        // Picture 1 has colour 100 in line 170, picture 2 colour 170, picture 3 colour 105.
        int marker = f.pixels[170 * 320];
        int picture = marker == 100 ? 1 : marker == 170 ? 2 : marker == 105 ? 3 : 0;
        if (picture && picture != seen.lastPicture) ++seen.pictures, seen.lastPicture = picture;
        if (picture != 1) return;
        if (f.dac[300] || f.dac[301] || f.dac[302]) seen.colour100Lit = true;
        if (f.dac[765] && seen.firstWhite < 0) seen.firstWhite = f.time;
        seen.maxWhite = std::max(seen.maxWhite, f.dac[767]);
    };
    OpeningRun run = runOpening(t, false);
    (void)run;
    EXPECT_EQ(seen.pictures, 3);
    EXPECT_FALSE(seen.colour100Lit);
    // White comes up only after the fade-in and the first wait.
    EXPECT_GT(show_test::seconds(seen.firstWhite), 64 / 70.086 + 1.0);
    EXPECT_EQ(seen.maxWhite, 63);
}

TEST(Opening, ReleasesItsMemoryAndClosesTheDatafile) {
    TestMachine t;
    show_test::writeShowFiles(t);
    show_test::loadShowState();
    uint32_t used = t.m().heap().used();
    show_test::loadOpeningMusic();
    show_test::runPart(t, [] { show::runOpening(); });
    EXPECT_EQ(t.m().heap().used(), used);
    EXPECT_EQ(t.m().dos().openCount(), 0);
    for (uint8_t c : t.m().vga().dac()) ASSERT_EQ(c, 0);
    EXPECT_TRUE(show::sampleSlots.musicSampleA.data.isNull());
}

}  // namespace
