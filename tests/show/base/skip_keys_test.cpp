#include <gtest/gtest.h>

#include "show/base/skip_keys.h"
#include "show_support/run_helpers.h"

using show_test::TestMachine;

namespace {

struct KeyCase {
    const char* name;
    // Raw scan codes: a release is the make code with the top bit set (39h becomes B9h), and E0h
    // is the prefix of an extended key.
    std::vector<uint8_t> bytes;
    uint8_t flag;
};

class SkipKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SkipKeyTest, OnlyMakeCodesOfEscEnterSpaceSetTheFlag) {
    TestMachine t;
    pc::FarPtr before = t.m().getVector(9);
    show::installKeyboardHandler();
    EXPECT_TRUE(show::keyboardHandlerInstalled());
    // The flag lives outside the machine under test, so it is given a known value before the keys
    // arrive.
    show::skipKeys.skipFlag = 0;
    t.m().keyboard().send(GetParam().bytes);
    // Time for the keyboard to deliver the whole sequence, five bytes in the longest case.
    t.m().clock().advanceBy(20 * pc::kNsPerMs);
    EXPECT_EQ(show::skipKeys.skipFlag, GetParam().flag);
    // Nothing reaches the BIOS while the handler is in place, and every byte was
    // taken (acknowledged) so the keyboard sent the next.
    EXPECT_FALSE(t.m().crt().keyPressed());
    EXPECT_TRUE(t.m().keyboard().idle());
    show::restoreKeyboardVector();
    EXPECT_EQ(t.m().getVector(9), before);
}

INSTANTIATE_TEST_SUITE_P(Keys, SkipKeyTest,
                         ::testing::Values(KeyCase{"Esc", {0x01}, 1}, KeyCase{"Enter", {0x1C}, 1},
                                           KeyCase{"Space", {0x39}, 1}, KeyCase{"KeypadEnter", {0xE0, 0x1C}, 1},
                                           KeyCase{"Repeats", {0x39, 0x39, 0x39, 0xB9}, 1},
                                           KeyCase{"Releases", {0x81, 0x9C, 0xB9, 0xE0, 0x9C}, 0},
                                           KeyCase{"OtherKeys", {0x1E, 0x9E, 0x48, 0x0E}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyboardHandler, ReleaseForConsoleGivesKeysBackToTheBios) {
    TestMachine t;
    show::installKeyboardHandler();
    show::releaseKeyboardForConsole();
    EXPECT_FALSE(show::keyboardHandlerInstalled());
    t.m().keyboard().send({0x1E, 0x9E});
    t.m().clock().advanceBy(20 * pc::kNsPerMs);
    EXPECT_TRUE(t.m().crt().keyPressed());
    show::releaseKeyboardForConsole();  // a second release changes nothing
    EXPECT_FALSE(show::keyboardHandlerInstalled());
}

// Shared by the tests below, so each test that passes countCall sets it to 0 first.
int calls = 0;
void countCall() { ++calls; }

struct WaitCase {
    uint16_t durationMs;
    int steps;
};

class TimedWaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(TimedWaitTest, WaitsWholeStepsAndOffersMusicBeforeEach) {
    TestMachine t;
    show::installKeyboardHandler();
    show::skipKeys.skipFlag = 1;  // a key before the wait does not shorten it
    calls = 0;
    pc::Nanoseconds start = t.m().clock().now();
    show::timedWait(GetParam().durationMs, countCall);
    // Only whole 10 ms steps are waited: 15 ms gives one step, 9 ms none.
    EXPECT_EQ(t.m().clock().now() - start, GetParam().steps * 10 * pc::kNsPerMs);
    EXPECT_EQ(calls, GetParam().steps);
    // The flag set above is cleared even when the duration allows no step at all.
    EXPECT_EQ(show::skipKeys.skipFlag, 0);
}

INSTANTIATE_TEST_SUITE_P(Durations, TimedWaitTest,
                         ::testing::Values(WaitCase{0, 0}, WaitCase{9, 0}, WaitCase{15, 1}, WaitCase{1000, 100},
                                           WaitCase{3000, 300}));

TEST(TimedWait, KeyDuringTheWaitEndsItAfterTheCurrentStep) {
    TestMachine t;
    show::installKeyboardHandler();
    t.pressAt(0.235, "Space");
    show::timedWait(3000, nullptr);
    EXPECT_EQ(show::skipKeys.skipFlag, 1);
    // The key at 235 ms falls into the step from 230 to 240 ms, which is still completed.
    EXPECT_EQ(t.m().clock().now(), 240 * pc::kNsPerMs);
}

TEST(TimedWait, MusicIsOfferedOnlyWhileNoOutputRuns) {
    TestMachine t;
    calls = 0;
    // FFh in the status byte marks output as running, so none of the ten steps may call back.
    t.m().memory().write8(show::voiceStatusAddress(), 0xFF);
    show::timedWait(100, countCall);
    EXPECT_EQ(calls, 0);
}

}  // namespace
