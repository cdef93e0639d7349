/*
 * Runs the start-up checks and the fatal error path on simulated machines and examines what they
 * leave behind: exit status, screen, heap, palette and interrupt vector. Each test builds a
 * TestMachine, with settings where the hardware matters, queues a key where a fatal error may wait
 * for one, and reads the machine once the program has ended. The show functions take no machine
 * argument, and some results stay in globals such as show::startup and show::skipKeys. Where both
 * are run, detectXmsDriver comes before startUp, as the checks depend on what it found.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "pc/ports_and_modes.h"
#include "show/base/fatal.h"
#include "show/base/skip_keys.h"
#include "show/base/vga_access.h"
#include "show/base/xms_client.h"
#include "show/program/startup.h"
#include "show_support/test_machine.h"

using testing_support::TestMachine;

namespace {

struct CpuCase {
    pc::CpuType cpu;
    uint8_t expected;
};

class CpuClassTest : public ::testing::TestWithParam<CpuCase> {};

TEST_P(CpuClassTest, FlagsBitsTellTheProcessor) {
    pc::Settings s;
    s.cpu = GetParam().cpu;
    TestMachine t(s);
    uint16_t before = t.m().cpu().readFlags();
    EXPECT_EQ(show::cpuClass(), GetParam().expected);
    // Bits 12 to 15 are left out, as they behave differently on each processor: a real 8086 reads
    // them as ones whatever is written. The twelve bits below must come back unchanged from the
    // probing.
    EXPECT_EQ(t.m().cpu().readFlags() & 0x0FFF, before & 0x0FFF);
}

INSTANTIATE_TEST_SUITE_P(Processors, CpuClassTest,
                         ::testing::Values(CpuCase{pc::CpuType::i8086, 0}, CpuCase{pc::CpuType::i286, 1},
                                           CpuCase{pc::CpuType::i386, 2}));

// The screen's lines without trailing blanks, blank lines at the end dropped.
std::vector<std::string> shownLines(const TestMachine& t) {
    std::vector<std::string> lines = t.screenLines();
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased. Leading blanks stay.
    for (auto& l : lines) l.erase(l.find_last_not_of(' ') + 1);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// Runs the start of the program as it runs it: the extended memory client looks
// for its driver, then the start-up checks; a key is ready for a fatal error.
pc::ProgramEnd startOn(TestMachine& t) {
    // Queued before the run, because control returns here only when the program has ended.
    t.type({"Enter"});
    return t.run([] {
        show::detectXmsDriver();
        show::startUp();
    });
}

struct MachineCase {
    const char* name;
    uint32_t xmsKb;
    pc::CpuType cpu;
    pc::Display display;
    int fatal;  // 0: the checks pass
};

class StartUpTest : public ::testing::TestWithParam<MachineCase> {};

// The cases with two faults fix the order of the checks: a missing XMS manager is reported before
// a missing VGA or an 8086, and a missing VGA before an 8086. Reordering the checks in startUp
// would change the codes these cases expect.
TEST_P(StartUpTest, FirstFailingCheckEndsTheRun) {
    auto& c = GetParam();
    pc::Settings s;
    s.xmsKb = c.xmsKb;
    s.cpu = c.cpu;
    s.display = c.display;
    TestMachine t(s);
    pc::ProgramEnd end = startOn(t);
    if (c.fatal == 0) {
        // A status of -1 means that the code under test returned by itself, with no fatal error
        // ending it.
        EXPECT_EQ(end.status, -1) << c.name << ": " << end.message;
        return;
    }
    EXPECT_EQ(end.status, 64 + c.fatal) << c.name;
    // The screen as one text, rows joined: a long message runs on into the next row.
    std::string screen;
    for (auto& row : t.screenLines()) screen += row;
    std::string header = "Error (" + std::to_string(c.fatal) + "): ";
    // Position 0 is demanded, not just a match: the error must open the cleared screen.
    EXPECT_EQ(screen.find(header + show::fatalMessage(uint8_t(c.fatal))), 0u) << c.name;
    // "XMS not supported!" of the start went with the mode switch.
    EXPECT_EQ(screen.find("XMS not supported!"), std::string::npos) << c.name;
}

using pc::CpuType;
using pc::Display;
// The names of the cases hold spaces, which gtest does not accept in a test name, so the index is
// used. Inserting a case renames those after it. The pair 950 and 949 marks the least memory
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Machines, StartUpTest,
    ::testing::Values(MachineCase{"a 386 with VGA and 16 MB", 16384, CpuType::i386, Display::VgaColour, 0},
                      MachineCase{"exactly 950 KB", 950, CpuType::i386, Display::VgaColour, 0},
                      MachineCase{"949 KB", 949, CpuType::i386, Display::VgaColour, show::fatal::kNotEnoughXms},
                      MachineCase{"no XMS", 0, CpuType::i386, Display::VgaColour, show::fatal::kNoXmsManager},
                      MachineCase{"no XMS, 8086", 0, CpuType::i8086, Display::VgaColour, show::fatal::kNoXmsManager},
                      MachineCase{"no XMS, no VGA", 0, CpuType::i286, Display::None, show::fatal::kNoXmsManager},
                      MachineCase{"no VGA", 16384, CpuType::i386, Display::None, show::fatal::kNoVga},
                      MachineCase{"no VGA, 8086", 16384, CpuType::i8086, Display::None, show::fatal::kNoVga},
                      MachineCase{"VGA with mono display", 16384, CpuType::i386, Display::VgaMono, 0},
                      MachineCase{"MCGA", 16384, CpuType::i286, Display::Mcga, 0},
                      MachineCase{"8086", 16384, CpuType::i8086, Display::VgaColour, show::fatal::kNeeds286},
                      MachineCase{"286", 16384, CpuType::i286, Display::VgaColour, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(StartUpTest, NoDriverIsToldOnTheScreenAtInitialisation) {
    pc::Settings s;
    s.xmsKb = 0;
    TestMachine t(s);
    t.run([] { show::detectXmsDriver(); });
    EXPECT_EQ(shownLines(t), (std::vector<std::string>{"XMS not supported!"}));
    EXPECT_EQ(t.m().crt().whereY(), 2);  // the line was ended
}

TEST(StartUpTest, SavesThePaletteInForceInAHeapBlock) {
    TestMachine t;
    // Entry 200 is given values of its own, so that the saved copy can be told from a default
    // palette.
    t.m().vga().setDacEntry(200, 1, 2, 3);
    uint32_t freeBefore = t.m().heap().totalFree();
    EXPECT_EQ(startOn(t).status, -1);
    // 256 entries of 3 bytes make 768, and start-up may take nothing else from the heap.
    EXPECT_EQ(freeBefore - t.m().heap().totalFree(), 768u);
    std::vector<uint8_t> saved(768);
    t.m().memory().readBlock(show::startup.savedPalette.linear(), saved.data(), 768);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), t.m().vga().dac().begin()));
    // Entry 200 starts at byte 200 * 3 = 600. Comparing the two palettes alone would also pass if
    // both had been reset.
    EXPECT_EQ(saved[600], 1);
    EXPECT_EQ(int(show::skipKeys.skipFlag), 0);
}

TEST(StartUpTest, AFailingFreeMemoryQueryCountsAsTooLittle) {
    // All extended memory is taken: the driver answers the query with error A0h.
    pc::Settings s;
    // Well above the 950 KB the check asks for, so it is the allocation below that brings the
    // fatal end, not the size of the machine.
    s.xmsKb = 2000;
    TestMachine t(s);
    t.type({"Enter"});
    auto end = t.run([] {
        show::detectXmsDriver();
        show::xmsAllocate(2000);
        show::startUp();
    });
    EXPECT_EQ(end.status, 64 + show::fatal::kNotEnoughXms);
}

// The fatal error screen, line by line.
struct FatalCase {
    uint8_t code;
    std::vector<std::string> lines;
    int status;
};

class FatalScreenTest : public ::testing::TestWithParam<FatalCase> {};

const std::string kUnable = "Unable to free all allocated memory and/or drivers.";
const std::string kPress = "Press any key to (automatically) reboot your computer ...";
const std::string kBye = "Rebooting... bye !";

TEST_P(FatalScreenTest, MessageKeyAndWarmRestart) {
    TestMachine t;
    t.type({"Space"});
    auto end = t.run([] {
        show::detectXmsDriver();
        // The refusal leaves an error code for the message of code 13 to show: A0h is the 160 in
        // "XMS Error : 160". The other messages do not contain it.
        show::xmsAllocate(60000);  // the driver refuses: A0h, all memory allocated
        show::fatalError(GetParam().code);
    });
    EXPECT_EQ(end.status, GetParam().status);
    EXPECT_EQ(end.message, "warm restart");
    EXPECT_EQ(shownLines(t), GetParam().lines);
    EXPECT_EQ(t.m().crt().bellCount(), 1u);
    // The BIOS reads the word at 0040:0072 on a restart, and 1234h there makes it a warm one that
    // skips the memory test.
    EXPECT_EQ(t.m().memory().read16(pc::FarPtr{0x0040, 0x0072}), 0x1234);
}

// The status is 64 plus the code, as in 64 + 12 = 76. For 200 the sum would be 264, more than a
// byte holds, and plain 64 is given, the same as for code 0. Test names come from the code, so no
// code may appear twice.
INSTANTIATE_TEST_SUITE_P(
    Codes, FatalScreenTest,
    ::testing::Values(
        // 91 characters: the message runs on into the second row.
        FatalCase{12,
                  {"Error (12): No extended memory manager found. (try HIMEM.SYS, or QEMM386 [NOT EM", "M386 !!!])",
                   kUnable, kPress, kBye},
                  76},
        FatalCase{13, {"Error (13): XMS Error : 160", kUnable, kPress, kBye}, 77},
        FatalCase{15, {"Error (15): Lumorix needs at least a 286 to run.", kUnable, kPress, kBye}, 79},
        // No message: the next line's text follows on the same line.
        FatalCase{8, {"Error (8): " + kUnable, kPress, kBye}, 72},
        FatalCase{18, {"Error (18): " + kUnable, kPress, kBye}, 82},
        FatalCase{200, {"Error (200): " + kUnable, kPress, kBye}, 64},  // too big for the exit status
        FatalCase{0, {"Error (0): " + kUnable, kPress, kBye}, 64}),
    [](const auto& info) { return "code" + std::to_string(info.param.code); });

TEST(FatalScreenTest, FromModeThirteenBackToText) {
    TestMachine t;
    t.type({"Enter"});
    auto end = t.run([] {
        // The error is raised in graphics mode, so fatalError has to return to text mode before
        // its message can be read.
        show::setVideoMode(pc::videoMode::kGraphics);
        show::fatalError(show::fatal::kBadDatafile);
    });
    EXPECT_EQ(end.status, 66);
    EXPECT_EQ(t.m().vga().mode(), pc::videoMode::kText);
    EXPECT_EQ(shownLines(t).front(), "Error (2): Bad or missing data file");
}

TEST(FatalScreenTest, KeyArrivesWhileTheShowsKeyboardHandlerIsInstalled) {
    TestMachine t;
    // Read before the run, while the BIOS routine is still in place, for the comparison at the
    // end.
    pc::FarPtr biosVector = t.m().getVector(9);
    t.type({"Esc"});
    auto end = t.run([] {
        show::installKeyboardHandler();
        show::fatalError(show::fatal::kXmsBlockTooSmall);
    });
    EXPECT_EQ(end.status, 64 + show::fatal::kXmsBlockTooSmall);
    // The closing line shows that the run got past the prompt although the show's own handler had
    // been installed.
    EXPECT_EQ(shownLines(t).back(), kBye);
    EXPECT_EQ(t.m().getVector(9), biosVector);
}

}  // namespace
