#include <gtest/gtest.h>

#include "screen_golden.h"
#include "setup_run.h"
#include "show/base/config.h"
#include "show/setup/config_file.h"
#include "show/setup/setup_screen.h"
#include "show_support/test_machine.h"

using testing_support::expectScreenMatches;
using testing_support::TestMachine;

namespace {

pc::ProgramEnd runSetup(TestMachine& t) { return setup_test::runSetup(t); }

TEST(SetupScreen, FirstRunScreen) {
    TestMachine t;
    t.type({"Enter"});
    ASSERT_EQ(runSetup(t).status, -1);
    EXPECT_EQ(show::setupScreen.selectedItem, 1);
    EXPECT_FALSE(t.m().vga().cursorVisible());
    expectScreenMatches(t, "setup/first_run.screen");
}

TEST(SetupScreen, CtrlBreakOnTheMenuExits255) {
    TestMachine t;
    t.writeFile(show::kConfigName, {0x0C, 0x00, 0x00, 0x20, 0x02, 0x07, 0x00});
    t.type({"Down", "Down", "Down", "CtrlBreak"});
    EXPECT_EQ(runSetup(t).status, 255);
    EXPECT_FALSE(t.m().vga().cursorVisible());
    EXPECT_EQ(t.readFile(show::kConfigName), (std::vector<uint8_t>{0x0C, 0x00, 0x00, 0x20, 0x02, 0x07, 0x00}));
    // Music off, the highlight on Save Config, "^C" after it.
    expectScreenMatches(t, "setup/break_on_menu.screen");
}

TEST(SetupScreen, SpeedAboveTwentyShowsTheMessage) {
    TestMachine t;
    t.type({"Down", "Enter", "2", "5", "Enter"});
    EXPECT_EQ(runSetup(t).status, pc::exitStatus::kNoInput);  // waiting for the key after the message
    EXPECT_EQ(t.m().crt().bellCount(), 1u);
    expectScreenMatches(t, "setup/speed_too_high.screen");
}

TEST(SetupScreen, UpOnTheFirstItemAndDownOnTheLastStay) {
    TestMachine t;
    t.writeFile(show::kConfigName, {0x0C, 0x00, 0x02, 0x20, 0x02, 0x07, 0x00});
    // Up on item 1 then Enter runs the demo at once.
    t.type({"Up", "Up", "Enter"});
    ASSERT_EQ(runSetup(t).status, -1);
    EXPECT_EQ(t.readFile(show::kConfigName)[2], 0x02);  // nothing saved
    EXPECT_EQ(t.host().typedNext, 3u);

    // Down past item 4 stays on Save Config (a wrap would land on Run Demo or
    // Change Anim Speed).
    t.type({"Down", "Down", "Down", "Down", "Down", "Down", "Enter"});
    ASSERT_EQ(t.run([] { show::runSetupScreen(); }).status, 125);  // waits for a key on the menu again
    EXPECT_EQ(t.readFile(show::kConfigName)[2], 0x00);             // saved
    EXPECT_EQ(show::setupScreen.selectedItem, 1);
    EXPECT_EQ(t.attrAt(30, 14), 0x19);
    EXPECT_EQ(t.attrAt(30, 17), 0x0F);
}

TEST(SetupScreen, MenuPassWipesInTwentyStepsOf20Ms) {
    TestMachine t;
    pc::Nanoseconds before = t.m().clock().now();
    ASSERT_EQ(runSetup(t).status, pc::exitStatus::kNoInput);  // stops at the first key read
    // 20 waits of 20 ms; the screen-memory writes of the insertions and the
    // configuration file's read (one disk access, 18 ms) add a little.
    pc::Nanoseconds elapsed = t.m().clock().now() - before;
    EXPECT_GE(elapsed, 400 * pc::kNsPerMs);
    EXPECT_LT(elapsed, 450 * pc::kNsPerMs);
}

struct SpeedCase {
    std::vector<std::string> keys;  // typed after choosing Change Anim Speed
    uint16_t speed;
    uint64_t bells;
};

class SpeedEntry : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedEntry, AcceptsZeroToTwenty) {
    TestMachine t;
    t.type({"Down", "Enter"});
    for (auto& k : GetParam().keys) t.host().typed.push_back(k);
    t.type({"Enter"});  // Run Demo: the highlight is back on item 1
    ASSERT_EQ(runSetup(t).status, -1);
    EXPECT_EQ(show::config.animSpeed, GetParam().speed);
    EXPECT_EQ(t.m().crt().bellCount(), GetParam().bells);
    EXPECT_EQ(show::setupScreen.selectedItem, 1);
    EXPECT_EQ(t.screenLines()[7].substr(0, 14 + std::to_string(GetParam().speed).size() + 1),
              "Anim Speed  : " + std::to_string(GetParam().speed) + " ");
}

INSTANTIATE_TEST_SUITE_P(Entries, SpeedEntry,
                         ::testing::Values(SpeedCase{{"0", "Enter"}, 0, 0}, SpeedCase{{"2", "0", "Enter"}, 20, 0},
                                           SpeedCase{{"2", "1", "Enter", "Space", "4", "Enter"}, 4, 1},
                                           SpeedCase{{"-", "1", "Enter", "Up", "3", "Enter"}, 3, 1},
                                           SpeedCase{{"$", "1", "4", "Enter"}, 20, 0},
                                           SpeedCase{{"Enter", "Space", "Enter", "7", "Enter"}, 7, 0},
                                           // Only the low 16 bits count: 65541 is 5.
                                           SpeedCase{{"6", "5", "5", "4", "1", "Enter"}, 5, 0}));

TEST(SetupScreen, SpeedEntryThatIsNoNumberIsError106) {
    TestMachine t;
    t.type({"Down", "Enter", "a", "b", "c", "Enter"});
    EXPECT_EQ(runSetup(t).status, 106);
}

TEST(SetupScreen, HexWord) {
    EXPECT_EQ(show::hexWord(0x0220), "0220");
    EXPECT_EQ(show::hexWord(0), "0000");
    EXPECT_EQ(show::hexWord(0xABCD), "ABCD");
    EXPECT_EQ(show::hexWord(0xF00F), "F00F");
}

}  // namespace
