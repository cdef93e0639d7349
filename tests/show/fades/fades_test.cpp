/*
 * Checks the palette fades three ways: by the DAC colours shown step by step, by the palette bytes
 * left in memory and by the number of retraces used. A FadeBench owns a test machine and two
 * zeroed palettes and records the DAC of each frame, so a test sets a few entries, runs a fade and
 * compares. The music routine takes no arguments, so it reports through file-level variables that
 * its test sets up first.
 */
#include <gtest/gtest.h>

#include <array>

#include "show/base/skip_keys.h"
#include "show/fades/fades.h"
#include "show_support/run_helpers.h"

using show_test::TestMachine;

namespace {

using Dac = std::array<uint8_t, 768>;

// A fade under test: two palettes in the heap and the DAC of every frame.
struct FadeBench {
    TestMachine t;
    pc::FarPtr working, target;
    std::vector<Dac> dacs;  // the DAC shown at each retrace since the start

    FadeBench() {
        working = t.m().getMem(768);
        target = t.m().getMem(768);
        t.m().memory().fill(working.linear(), 0, 768);
        t.m().memory().fill(target.linear(), 0, 768);
        // The lambda keeps this bench's address, so a bench must stay where it was built: a copy
        // would go on recording into the first one.
        t.host().onFrame = [this](const pc::FrameView& f) {
            Dac d;
            std::copy(f.dac, f.dac + 768, d.begin());
            dacs.push_back(d);
        };
    }
    void setEntry(pc::FarPtr p, int i, uint8_t r, uint8_t g, uint8_t b) {
        t.m().memory().write8(p.linear() + 3 * i, r);
        t.m().memory().write8(p.linear() + 3 * i + 1, g);
        t.m().memory().write8(p.linear() + 3 * i + 2, b);
    }
    std::array<uint8_t, 3> entry(pc::FarPtr p, int i) {
        return {t.m().memory().read8(p.linear() + 3 * i), t.m().memory().read8(p.linear() + 3 * i + 1),
                t.m().memory().read8(p.linear() + 3 * i + 2)};
    }
    // The DAC after fade step n (1-based): the frame after the retrace of step n.
    std::array<uint8_t, 3> dacAfterStep(size_t n, int i) {
        // Index 0 is the frame shown before step 1 takes effect, so step n is at index n. A
        // 64-retrace fade records indices 0 to 63; step 64 has to be read from the palette or the
        // live DAC, and at() throws beyond the end.
        const Dac& d = dacs.at(n);
        return {d[3 * i], d[3 * i + 1], d[3 * i + 2]};
    }
    uint64_t retraces() { return t.host().frames.size(); }
};

using Rgb = std::array<uint8_t, 3>;

TEST(FadeIn, RaisesOneUnitAStepUpToTheTargetOver64Retraces) {
    FadeBench b;
    b.setEntry(b.target, 5, 63, 10, 0);
    b.setEntry(b.working, 6, 40, 40, 40);  // above its target: never lowered
    b.setEntry(b.target, 6, 20, 50, 40);
    show::fadeIn(b.working, b.target, 256, nullptr);
    ASSERT_EQ(b.retraces(), 64u);
    // Each component climbs from 0 by itself: after 10 steps red is at 10 on its way to 63, while
    // green has just reached its target of 10 and stays there.
    EXPECT_EQ(b.dacAfterStep(10, 5), (Rgb{10, 10, 0}));
    EXPECT_EQ(b.dacAfterStep(62, 5), (Rgb{62, 10, 0}));
    EXPECT_EQ(b.entry(b.working, 5), (Rgb{63, 10, 0}));
    EXPECT_EQ(b.entry(b.working, 6), (Rgb{40, 50, 40}));
    // Red of entry 5 is DAC byte 3 * 5 = 15.
    EXPECT_EQ(b.t.m().vga().dac()[15], 63);
}

TEST(FadeIn, CountLimitsTheEntriesFadedFromEntryZero) {
    FadeBench b;
    for (int i = 0; i < 256; ++i) b.setEntry(b.target, i, 30, 30, 30);
    // Entry 41 is the first one past a count of 41, which covers entries 0 to 40. Its colour
    // differs from the target's 30s, so a fade that went one entry too far would show.
    b.setEntry(b.working, 41, 7, 8, 9);
    show::fadeIn(b.working, b.target, 41, nullptr);
    EXPECT_EQ(b.entry(b.working, 40), (Rgb{30, 30, 30}));
    EXPECT_EQ(b.entry(b.working, 41), (Rgb{7, 8, 9}));
    EXPECT_EQ(b.entry(b.working, 255), (Rgb{0, 0, 0}));
    for (size_t n = 1; n < b.dacs.size(); ++n) ASSERT_EQ(b.dacAfterStep(n, 41), (Rgb{7, 8, 9}));
}

TEST(FadeOut, EndsAllBlackAndStillTakes64RetracesFromBlack) {
    FadeBench b;
    // The mask keeps green within the DAC's 0 to 63: entry 200 gets 8.
    for (int i = 0; i < 256; ++i) b.setEntry(b.working, i, 63, uint8_t(i & 63), 1);
    show::fadeOut(b.working, nullptr);
    EXPECT_EQ(b.retraces(), 64u);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(b.entry(b.working, i), (Rgb{0, 0, 0}));
    // Everything is already 0 here, yet the fade must last as long, so that timing does not depend
    // on the colours.
    show::fadeOut(b.working, nullptr);
    EXPECT_EQ(b.retraces(), 128u);
}

TEST(FadeToWhite, BringsOneEntryToWhiteAndTouchesNoOther) {
    FadeBench b;
    b.setEntry(b.working, 254, 1, 2, 3);
    show::fadeToWhite(b.working, 255, nullptr);
    EXPECT_EQ(b.retraces(), 64u);
    EXPECT_EQ(b.dacAfterStep(62, 255), (Rgb{62, 62, 62}));
    EXPECT_EQ(b.entry(b.working, 255), (Rgb{63, 63, 63}));
    EXPECT_EQ(b.entry(b.working, 254), (Rgb{1, 2, 3}));
}

int musicCalls = 0;
// Only ever cleared, so a single mismatch in one of the calls fails the test.
bool dacWrittenBeforeMusic = true;
pc::FarPtr watched{};
void musicAfterWrite() {
    ++musicCalls;
    // The step's DAC write has happened when the music is offered.
    const auto& dac = show::machine().vga().dac();
    for (int i = 0; i < 768; ++i)
        if (dac[i] != show::mem().read8(watched.linear() + i)) dacWrittenBeforeMusic = false;
}

TEST(Fades, MusicIsOfferedAfterEveryStepsWriteAndNeverWithoutARoutine) {
    FadeBench b;
    b.setEntry(b.target, 0, 63, 63, 63);
    musicCalls = 0;
    // Must be set before the first fade, since the routine compares the DAC with this palette.
    watched = b.working;
    show::fadeIn(b.working, b.target, 256, musicAfterWrite);
    show::fadeToWhite(b.working, 9, musicAfterWrite);
    show::fadeOut(b.working, musicAfterWrite);
    EXPECT_EQ(musicCalls, 3 * 64);
    EXPECT_TRUE(dacWrittenBeforeMusic);
    // Output running: nothing is offered.
    b.t.m().memory().write8(show::voiceStatusAddress(), 1);
    show::fadeIn(b.working, b.target, 256, musicAfterWrite);
    // Still 192: this fade added no call.
    EXPECT_EQ(musicCalls, 3 * 64);
}

TEST(Fades, ASkipKeyDoesNotShortenAFade) {
    FadeBench b;
    show::installKeyboardHandler();
    // A fade lasts 64 / 70.086 = 0.91 s, so the key is down for nearly all of the first one.
    show_test::holdKey(b.t, 0x39, 0.0, 0.9);
    show::fadeIn(b.working, b.target, 256, nullptr);
    show::fadeOut(b.working, nullptr);
    EXPECT_EQ(b.retraces(), 128u);
    // Shows that the press did reach the handler; without it the unchanged length would prove
    // nothing.
    EXPECT_EQ(show::skipKeys.skipFlag, 1);
}

}  // namespace
