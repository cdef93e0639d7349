#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "pc/ports_and_modes.h"
#include "show/base/skip_keys.h"
#include "show/base/xms_client.h"
#include "show/program/animation.h"
#include "show_run.h"

using show_test::TestMachine;

namespace {

constexpr int kProbeX = show::kFrameLeft + 75, kProbeY = show::kFrameTop + 2;

// The frame (1..30) a screen shows in its window, or 0 for anything else.
int frameShown(const uint8_t* pixels) {
    int c = pixels[kProbeY * 320 + kProbeX];
    return c >= 33 && c <= 62 ? c - 32 : 0;
}

// An animation scene run on the fixture's files, with the frames it showed.
struct SceneBench {
    TestMachine t;
    std::vector<int> shown;  // frame numbers as the display showed them, repeats collapsed
    bool playClean = true;   // outside the window and its first column all 0 whenever a frame shows

    explicit SceneBench(pc::Settings s = {}) : t(s) {
        show_test::writeShowFiles(t);
        show_test::loadShowState();
        show::installKeyboardHandler();
        t.host().onFrame = [this](const pc::FrameView& f) {
            if (f.mode != pc::videoMode::kGraphics) return;
            int k = frameShown(f.pixels);
            if (k == 0) return;
            if (shown.empty() || shown.back() != k) shown.push_back(k);
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x) {
                    bool inside = x > show::kFrameLeft && x < show::kFrameLeft + 150 && y >= show::kFrameTop &&
                                  y < show::kFrameTop + 150;
                    if (!inside && f.pixels[y * 320 + x] != 0) playClean = false;
                }
        };
    }
    // Lets the display show what the last step drew.
    void showLastStep() { t.m().clock().advanceBy(20 * pc::kNsPerMs); }
};

// frameBuffer holds a frame as 150-byte rows; its probe pixel is row 2, column 75.
int frameInBuffer(TestMachine& t) {
    int c = t.m().memory().raw(show::frameBuffer.linear())[2 * 150 + 75];
    return c - 32;
}

TEST(AnimationScene, Plays600StepsAndReturnsOnFrame30WithTheFontColours) {
    SceneBench b;
    show_test::runPart(b.t, [] { show::animationScene("lumorix1.dat", 0, show::singleMusic, 1); });
    b.showLastStep();
    ASSERT_EQ(b.shown.size(), 600u);
    for (size_t i = 0; i < b.shown.size(); ++i) ASSERT_EQ(b.shown[i], int(i % 30) + 1) << i;
    EXPECT_TRUE(b.playClean);
    EXPECT_EQ(frameInBuffer(b.t), 30);
    EXPECT_EQ(show::skipKeys.skipFlag, 1);

    // The colours of play: frame 1's palette with entries 0..31 from the colour
    // table; frame 2's own palette is never shown.
    std::vector<uint8_t> table = show_fixture::colourTable();
    show_fixture::Palette8 frame1 = show_fixture::gradientPalette(1 + 1);
    const auto& dac = b.t.m().vga().dac();
    for (int i = 0; i < 96; ++i) ASSERT_EQ(dac[i], table[i]) << i;
    for (int i = 96; i < 767; ++i) ASSERT_EQ(dac[i], frame1[i] >> 2) << i;
}

struct SkipCase {
    const char* name;
    double atSeconds;  // when the key goes down, from the scene's start
    bool endsEarly;
};

class AnimationSkipTest : public ::testing::TestWithParam<SkipCase> {};

TEST_P(AnimationSkipTest, OnlyAKeyDuringPlayEndsIt) {
    SceneBench b;
    b.t.pressAt(show_test::seconds(b.t.m().clock().now()) + GetParam().atSeconds, "Esc");
    show_test::runPart(b.t, [] { show::animationScene("lumorix3.dat", 0, show::singleMusic, 1); });
    b.showLastStep();
    if (GetParam().endsEarly) {
        EXPECT_GT(b.shown.size(), 1u);
        EXPECT_LT(b.shown.size(), 600u);
    } else {
        EXPECT_EQ(b.shown.size(), 600u);
    }
    EXPECT_EQ(frameInBuffer(b.t), b.shown.back());
    EXPECT_EQ(show::skipKeys.skipFlag, 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, AnimationSkipTest,
                         ::testing::Values(SkipCase{"WhileTheBackgroundFadesIn", 0.3, false},
                                           SkipCase{"WhileTheFirstFrameFadesIn", 2.9, false},
                                           SkipCase{"DuringPlay", 5.0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnimationScene, TwoSamplesReadChunk32AndTeardownReleasesEverything) {
    SceneBench b;
    uint32_t heapBefore = b.t.m().heap().used();
    show_test::runPart(b.t, [] { show::animationScene("lumorix2.dat", 10, show::alternatingMusic, 2); });
    EXPECT_EQ(b.t.m().xms().handlesInUse(), 30u);
    EXPECT_EQ(show::sampleSlots.musicSampleA.size, show_fixture::voiceSample(4000).size());
    EXPECT_EQ(show::sampleSlots.musicSampleB.size, show_fixture::voiceSample(4000).size());
    uint64_t before = b.t.m().vga().retraceCount();
    show_test::runPart(b.t, [] { show::sceneTeardown(show::alternatingMusic, 2); });
    EXPECT_EQ(b.t.m().vga().retraceCount() - before, 64u);
    EXPECT_EQ(b.t.m().heap().used(), heapBefore);
    EXPECT_EQ(b.t.m().xms().handlesInUse(), 0u);
    for (uint8_t c : b.t.m().vga().dac()) ASSERT_EQ(c, 0);
    EXPECT_EQ(b.t.m().dos().openCount(), 0);
}

struct XmsCase {
    const char* name;
    uint32_t xmsKb;
    uint16_t handles;
    int status;     // -1: the scene loads
    size_t stored;  // blocks in use at the end
};

class FrameStoreTest : public ::testing::TestWithParam<XmsCase> {};

TEST_P(FrameStoreTest, EachFrameTakesA23KbBlock) {
    pc::Settings s;
    s.xmsKb = GetParam().xmsKb;
    s.xmsHandles = GetParam().handles;
    SceneBench b(s);
    b.t.type({"Enter"});  // the key that the fatal error screen waits for
    pc::ProgramEnd end = b.t.run([] { show::animationScene("lumorix1.dat", 0, show::singleMusic, 1); });
    EXPECT_EQ(end.status, GetParam().status);
    EXPECT_EQ(b.t.m().xms().handlesInUse(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Memory, FrameStoreTest,
                         ::testing::Values(XmsCase{"Exactly30Blocks", 30 * 23, 32, -1, 30},
                                           XmsCase{"LastBlockTooSmall", 29 * 23 + 22, 32, 64 + 14, 29},
                                           XmsCase{"HandlesRunOut", 16384, 20, 64 + 13, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// The loading stage on machines of three speeds: the background fades in, stands
// still while the frames are read, decoded and stored, and fades out.
struct LoadingCase {
    const char* name;
    pc::CpuType cpu;
    std::optional<double> mhz;
    uint64_t minSteady, maxSteady;  // retraces from the end of the fade-in to the start of the fade-out
};

class LoadingTest : public ::testing::TestWithParam<LoadingCase> {};

TEST_P(LoadingTest, TheBackgroundStandsStillWhileTheFramesLoad) {
    pc::Settings s;
    s.cpu = GetParam().cpu;
    s.cpuMhz = GetParam().mhz;
    SceneBench b(s);
    // The retraces at which the DAC first showed the background's colours and
    // first showed others after that.
    const uint8_t* background = b.t.m().memory().raw(show::animation.sceneBackground.palette.linear());
    uint64_t fadedIn = 0, fadingOut = 0;
    b.t.host().onFrame = [&](const pc::FrameView& f) {
        if (f.mode != pc::videoMode::kGraphics || fadingOut) return;
        bool same = std::equal(f.dac, f.dac + 768, background);
        if (same && !fadedIn) fadedIn = f.retrace;
        if (!same && fadedIn) fadingOut = f.retrace;
    };
    b.t.pressAt(show_test::seconds(b.t.m().clock().now()) + 8.0, "Esc");  // play is not the point here
    show_test::runPart(b.t, [] { show::animationScene("lumorix1.dat", 0, show::singleMusic, 1); });
    ASSERT_GT(fadingOut, fadedIn);
    EXPECT_GE(fadingOut - fadedIn, GetParam().minSteady);
    EXPECT_LE(fadingOut - fadedIn, GetParam().maxSteady);
}

// The fixture's frames are small: on a 386 at 33 MHz they load in about 0.65 s,
// on a 286 at 12 MHz in about 1.6 s; the fast machine fades out at the next
// retrace.
INSTANTIATE_TEST_SUITE_P(Machines, LoadingTest,
                         ::testing::Values(LoadingCase{"Default386At33", pc::CpuType::i386, std::nullopt, 35, 60},
                                           LoadingCase{"I286At12", pc::CpuType::i286, std::nullopt, 90, 150},
                                           LoadingCase{"Fast", pc::CpuType::i386, 0.0, 1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// With a loading sample shorter than the loading, the music is started again
// while the frames load, also in the middle of a frame's decoding: between the
// end of the background's fade-in and the start of its fade-out no silence lasts
// longer than a frame's reading and storing (the fades poll only once a retrace).
TEST(AnimationScene, TheLoadingMusicRestartsWhileFramesDecode) {
    TestMachine t;
    show_fixture::SampleLengths lengths;
    lengths.loading = 500;  // 50 ms at 10 kHz
    show_test::ShowOptions o;
    o.music = true;
    o.samples = lengths;
    show_test::writeShowFiles(t, o);
    show::config.basePort = 0x220;
    show::config.irq = 7;
    show_test::runPart(t, [] {
        show_test::loadShowState(true);
        show::installKeyboardHandler();
    });
    const uint8_t* background = t.m().memory().raw(show::animation.sceneBackground.palette.linear());
    pc::Nanoseconds fadedIn = 0, fadingOut = 0;
    t.host().onFrame = [&](const pc::FrameView& f) {
        if (f.mode != pc::videoMode::kGraphics || fadingOut) return;
        bool same = std::equal(f.dac, f.dac + 768, background);
        if (same && !fadedIn) fadedIn = f.time;
        if (!same && fadedIn) fadingOut = f.time;
    };
    t.pressAt(show_test::seconds(t.m().clock().now()) + 6.0, "Esc");
    show_test::runPart(t, [] { show::animationScene("lumorix1.dat", 0, show::singleMusic, 1); });
    t.m().soundBlaster().flushAudio();
    ASSERT_GT(fadingOut - fadedIn, 500 * pc::kNsPerMs);
    const auto& audio = t.host().audio_;
    const uint64_t rate = t.m().settings().audioRateHz;
    size_t from = size_t(uint64_t(fadedIn) * rate / pc::kNsPerSecond);
    size_t to = size_t(uint64_t(fadingOut) * rate / pc::kNsPerSecond);
    ASSERT_LE(to, audio.size());
    size_t longest = 0, run = 0;
    for (size_t i = from; i < to; ++i) {
        run = audio[i] == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LT(longest, rate * 3 / 1000) << "samples of silence in the loading music";
}

}  // namespace
