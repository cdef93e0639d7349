/*
 * Loads the seven-byte configuration file into the global show::config and saves it back, checking
 * the result byte for byte. Each case gets its own TestMachine, plants a file or leaves it absent,
 * runs the load alone or followed by the setup screen, and then compares the ending status, the
 * fields and the file. Status -1 is a normal end, while a short file and one that cannot be
 * created end with 100 and 5.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "setup_run.h"
#include "show/base/config.h"
#include "show/setup/config_file.h"
#include "show/setup/setup_screen.h"
#include "show_support/test_machine.h"

using testing_support::TestMachine;

namespace {

// Words are stored low byte first: 0A 00 is speed 10, 01 the music byte, 20 02 port 220h and 07 00
// IRQ 7.
const std::vector<uint8_t> kDefaults = {0x0A, 0x00, 0x01, 0x20, 0x02, 0x07, 0x00};

TEST(ConfigFile, FirstRunCreatesTheDefaultFile) {
    TestMachine t;
    EXPECT_EQ(t.run([] { show::loadConfig(); }).status, -1);
    EXPECT_EQ(t.readFile(show::kConfigName), kDefaults);
    EXPECT_EQ(show::config.animSpeed, 10);
    EXPECT_EQ(show::config.musicOn, 1);
    EXPECT_EQ(show::config.musicByte, 1);
    EXPECT_EQ(show::config.basePort, 0x220);
    EXPECT_EQ(show::config.irq, 7);
}

TEST(ConfigFile, ReadsSevenBytesUncheckedAndSaveRewritesThem) {
    TestMachine t;
    // An out-of-range speed, and an eighth byte that is never read.
    t.writeFile(show::kConfigName, {0x34, 0x12, 0x01, 0x40, 0x02, 0x0A, 0x00, 0x99});
    // Saving puts the highlight back on item 1, so the second Enter needs no Up keys before it.
    t.type({"Down", "Down", "Down", "Enter", "Enter"});  // Save Config, then Run Demo
    EXPECT_EQ(setup_test::runSetup(t).status, -1);
    EXPECT_EQ(show::config.animSpeed, 0x1234);
    EXPECT_EQ(show::config.basePort, 0x240);
    EXPECT_EQ(show::config.irq, 10);
    EXPECT_EQ(t.readFile(show::kConfigName), (std::vector<uint8_t>{0x34, 0x12, 0x01, 0x40, 0x02, 0x0A, 0x00}));
}

TEST(ConfigFile, MusicByteTwoReadsOnButPlaysOffAndSavesAsZero) {
    TestMachine t;
    t.writeFile(show::kConfigName, {0x05, 0x00, 0x02, 0x20, 0x02, 0x05, 0x00});
    t.type({"Enter"});
    ASSERT_EQ(setup_test::runSetup(t).status, -1);
    EXPECT_EQ(show::config.musicOn, 0);
    EXPECT_EQ(show::config.musicByte, 2);
    auto lines = t.screenLines();
    EXPECT_EQ(lines[8].substr(0, 16), "Music       : On");
    EXPECT_EQ(lines[9].substr(0, 19), "BasePort    : 0220h");
    EXPECT_EQ(lines[10].substr(0, 15), "IRQ for DMA : 5");

    t.type({"Down", "Down", "Down", "Enter", "Enter"});
    // There is no load this time, so the screen starts from the musicOn of 0 left by the first
    // run: it shows Off, blanks the port and IRQ rows, and saves 0 over the 2.
    ASSERT_EQ(t.run([] { show::runSetupScreen(); }).status, -1);
    EXPECT_EQ(t.readFile(show::kConfigName), (std::vector<uint8_t>{0x05, 0x00, 0x00, 0x20, 0x02, 0x05, 0x00}));
    lines = t.screenLines();
    EXPECT_EQ(lines[8].substr(0, 19), "Music       : Off  ");
    EXPECT_EQ(lines[9].substr(0, 39), std::string(39, ' '));
    EXPECT_EQ(lines[10].substr(0, 39), std::string(39, ' '));
}

TEST(ConfigFile, ShortFileIsReadError100) {
    // The cuts leave nothing at all, half a speed word (1), a whole speed (2), half a port (4) and
    // half an IRQ (6).
    for (size_t size : {0, 1, 2, 4, 6}) {
        TestMachine t;
        std::vector<uint8_t> bytes(kDefaults.begin(), kDefaults.begin() + long(size));
        t.writeFile(show::kConfigName, bytes);
        pc::ProgramEnd end = t.run([] { show::loadConfig(); });
        EXPECT_EQ(end.status, 100) << size << " bytes";
        bool reported = false;
        for (auto& line : t.screenLines()) reported |= line.starts_with("Runtime error 100 at ");
        EXPECT_TRUE(reported) << size << " bytes";
    }
}

TEST(ConfigFile, FileThatCannotBeCreatedEndsWithTheDosError) {
    // A directory of that name: the file can neither be opened nor created.
    TestMachine t;
    std::filesystem::create_directory(t.dir() / show::kConfigName);
    EXPECT_EQ(t.run([] { show::loadConfig(); }).status, 5);
    show::config.animSpeed = 3;
    // Saving must fail by itself here, as no load comes before it in this run.
    EXPECT_EQ(t.run([] { show::saveConfig(); }).status, 5);
    EXPECT_TRUE(std::filesystem::is_directory(t.dir() / show::kConfigName));
}

}  // namespace
