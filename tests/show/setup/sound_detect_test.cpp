/*
 * Checks how the sound card's base port and IRQ are found: from the digits of a BLASTER
 * environment string, or by probing ports upward from 210h and asking the user for the IRQ.
 * changeSounds runs that whole path, while detectSoundBlaster, dspWrite and dspRead are also run
 * alone. The hardware is either the machine's own card, configured by withCard, or handlers that
 * ResetCounter and OddDsp map onto I/O ports. Results land in the globals show::config and
 * show::soundDetect, so several tests first plant values there that differ from the expected ones.
 */
#include <gtest/gtest.h>

#include <deque>

#include "setup_run.h"
#include "show/base/config.h"
#include "show/setup/config_file.h"
#include "show/setup/setup_screen.h"
#include "show_support/test_machine.h"

using testing_support::TestMachine;

namespace {

// The DSP version 3.2 set here is what the Probe test later looks for in soundDetect.dspVersion.
pc::Settings withCard(bool present, uint16_t port = 0x220) {
    pc::Settings s;
    s.soundBlaster.present = present;
    s.soundBlaster.basePort = port;
    s.soundBlaster.dspMajor = 3;
    s.soundBlaster.dspMinor = 2;
    return s;
}

bool screenHas(const TestMachine& t, const std::string& text) {
    for (auto& line : t.screenLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Counts the resets written to a base port nobody answers.
struct ResetCounter {
    ResetCounter(pc::Machine& m, uint16_t base) {
        // The handler captures this, so the object must stay at its address while the port is
        // mapped.
        ports = m.io().map(uint16_t(base + 6), 1, nullptr, [this](uint16_t, uint8_t v) {
            // A reset is a 1 followed directly by a 0: the writes 1, 0, 0 count once.
            if (last == 1 && v == 0) ++resets;
            last = v;
        });
    }
    int resets = 0;
    uint8_t last = 0;
    pc::IoBus::PortRange ports;
};

// A DSP of the test's making: it offers AAh after a given number of status reads
// and may ignore the version command.
struct OddDsp {
    OddDsp(pc::Machine& m, uint16_t base, int readsUntilReady, bool answersVersion)
        : readsUntilReady(readsUntilReady), answersVersion(answersVersion) {
        // Ten ports from base+6 cover the four in use: reset at +6, data at +0Ah, commands at +0Ch
        // and read status at +0Eh.
        ports = m.io().map(
            uint16_t(base + 6), 10,
            [this, base](uint16_t port) -> uint8_t {
                if (port == base + 0x0E) {
                    // The byte is queued before the status is returned, so with readsUntilReady at
                    // 3 the first two reads give 00h and the third already gives 80h. Reads are
                    // counted only while a reset is pending.
                    if (pending && ++statusReads >= this->readsUntilReady) {
                        pending = false;
                        out.push_back(0xAA);
                    }
                    // Bit 7 set means that a byte is waiting at base+0Ah.
                    return out.empty() ? 0x00 : 0x80;
                }
                if (port == base + 0x0A && !out.empty()) {
                    uint8_t v = out.front();
                    out.pop_front();
                    return v;
                }
                // This also answers reads of base+0Ch, where a clear bit 7 means the card is ready
                // for a command.
                return 0x00;
            },
            [this, base](uint16_t port, uint8_t v) {
                // The 0 that ends a reset starts the count afresh and drops unread bytes, so
                // nothing from an earlier attempt leaks into the next.
                if (port == base + 6 && v == 0) {
                    pending = true;
                    statusReads = 0;
                    out.clear();
                }
                // E1h asks for the version, answered as major 4 and minor 5. With answersVersion
                // false the command is swallowed and the status stays at 00h.
                if (port == base + 0x0C && v == 0xE1 && this->answersVersion) out.insert(out.end(), {4, 5});
            });
    }
    int readsUntilReady;
    bool answersVersion;
    bool pending = false;
    int statusReads = 0;
    std::deque<uint8_t> out;
    pc::IoBus::PortRange ports;
};

// -- BLASTER --------------------------------------------------------------

struct BlasterCase {
    const char* value;
    bool valid;
    uint16_t port;
    uint16_t irq;
};

class Blaster : public ::testing::TestWithParam<BlasterCase> {};

TEST_P(Blaster, SetsPortAndIrqOrIsFatal17) {
    pc::Settings s = withCard(true);
    s.environment["BLASTER"] = GetParam().value;
    TestMachine t(s);
    // No case expects 1111h or 99, so a valid string passes only if both fields are really
    // written.
    show::config.basePort = 0x1111;
    show::config.irq = 99;
    t.type({"Space"});  // for the fatal error's "press any key"
    pc::ProgramEnd end = t.run([] { show::changeSounds(); });
    EXPECT_EQ(t.m().soundBlaster().resets(), 0u);  // no probe
    if (GetParam().valid) {
        EXPECT_EQ(end.status, -1);
        EXPECT_EQ(show::config.basePort, GetParam().port);
        EXPECT_EQ(show::config.irq, GetParam().irq);
        EXPECT_EQ(show::config.musicOn, 1);
        EXPECT_EQ(show::config.musicByte, 1);
        EXPECT_TRUE(t.screenLines()[23].starts_with("Autodetecting SB ...   "));
    } else {
        EXPECT_EQ(end.status, pc::exitStatus::kRebootBase + 17);
        EXPECT_TRUE(screenHas(t, "Error (17): Illegal field in BLASTER environment string."));
    }
}

// Digits are taken by position: in "X240zZ10xyz" characters 2 to 4 give port 240h and characters 7
// and 8 give IRQ 10. A blank as character 8 ends a one-digit IRQ, which is why "A220 I5 D1" gives
// 5 and "A220 I1 " is refused, 1 being no allowed IRQ. Port 270h is refused too, although a failed
// probe leaves that very value in basePort.
INSTANTIATE_TEST_SUITE_P(
    Values, Blaster,
    ::testing::Values(BlasterCase{"A220 I5 D1", true, 0x220, 5}, BlasterCase{"A220 I10", true, 0x220, 10},
                      BlasterCase{"A260 I2 D1 H5 P330 T6", true, 0x260, 2}, BlasterCase{"A210 I3", true, 0x210, 3},
                      BlasterCase{"A220 I7", true, 0x220, 7},       // ends after character 7
                      BlasterCase{"X240zZ10xyz", true, 0x240, 10},  // letters and separators are not looked at
                      BlasterCase{"A220 I15", false, 0, 0}, BlasterCase{"A2A0 I5", false, 0, 0},
                      BlasterCase{"A22", false, 0, 0}, BlasterCase{"A270 I5", false, 0, 0},
                      BlasterCase{"A220 I", false, 0, 0}, BlasterCase{"A220 I4", false, 0, 0},
                      BlasterCase{"A220 I1 ", false, 0, 0}));

TEST(Blaster, EmptyValueRunsTheProbe) {
    pc::Settings s = withCard(true);
    s.environment["BLASTER"] = "";
    TestMachine t(s);
    t.type({"5", "Enter"});
    ASSERT_EQ(t.run([] { show::changeSounds(); }).status, -1);
    // The single reset proves that the card was probed; the IRQ of 5 below is the typed answer,
    // not the 7 a probe sets.
    EXPECT_EQ(t.m().soundBlaster().resets(), 1u);
    EXPECT_EQ(show::config.irq, 5);
    EXPECT_EQ(show::config.musicOn, 1);
}

// -- The probe ------------------------------------------------------------

class Probe : public ::testing::TestWithParam<uint16_t> {};

TEST_P(Probe, FindsTheCardAfterTenAttemptsAtEachEmptyPort) {
    const uint16_t cardPort = GetParam();
    TestMachine t(withCard(true, cardPort));
    // The counters are held by pointer because their handlers keep the object's address, which a
    // growing vector of plain objects would change.
    std::vector<std::unique_ptr<ResetCounter>> empty;
    // For a card at 260h this places counters at 210h to 250h, five in all; for one at 210h the
    // loop adds none.
    for (uint16_t p = 0x210; p < cardPort; p += 0x10) empty.push_back(std::make_unique<ResetCounter>(t.m(), p));
    show::config.basePort = 0;
    show::config.irq = 3;
    bool found = false;
    ASSERT_EQ(t.run([&] { found = show::detectSoundBlaster(); }).status, -1);
    EXPECT_TRUE(found);
    EXPECT_EQ(show::config.basePort, cardPort);
    // The probe itself sets 7 in place of the planted 3; the IRQ question belongs to changeSounds.
    EXPECT_EQ(show::config.irq, 7);
    EXPECT_EQ(t.m().soundBlaster().resets(), 1u);
    for (auto& c : empty) EXPECT_EQ(c->resets, 10);
    EXPECT_EQ(show::soundDetect.dspVersion[0], 3);
    EXPECT_EQ(show::soundDetect.dspVersion[1], 2);
}

INSTANTIATE_TEST_SUITE_P(Ports, Probe, ::testing::Values(0x210, 0x220, 0x260));

TEST(Probe, NoCardEndsAt270hWithIrq7) {
    TestMachine t(withCard(false));
    ResetCounter at260(t.m(), 0x260);
    show::config.irq = 5;
    bool found = true;
    ASSERT_EQ(t.run([&] { found = show::detectSoundBlaster(); }).status, -1);
    EXPECT_FALSE(found);
    // With no card the port is left at 270h, one step past 260h, whose ten resets show that it was
    // still tried.
    EXPECT_EQ(show::config.basePort, 0x270);
    EXPECT_EQ(show::config.irq, 7);
    EXPECT_EQ(at260.resets, 10);
}

TEST(Probe, WaitsAtMostFiftyStatusReadsAfterAReset) {
    // An answer on the 50th status read is in time and one on the 51st is too late. OddDsp
    // restarts its count at each reset, so repeated attempts cannot add up to 51.
    for (auto [reads, found] : {std::pair{50, true}, std::pair{51, false}}) {
        TestMachine t(withCard(false));
        OddDsp dsp(t.m(), 0x230, reads, true);
        // Starting from the opposite of the expected result makes the check fail if the call never
        // assigns it.
        bool result = !found;
        ASSERT_EQ(t.run([&] { result = show::detectSoundBlaster(); }).status, -1);
        EXPECT_EQ(result, found) << reads;
        EXPECT_EQ(show::config.basePort, found ? 0x230 : 0x270) << reads;
    }
}

TEST(Probe, CardThatNeverAnswersTheVersionCountsAsNone) {
    TestMachine t(withCard(false));
    // AAh arrives on the third read, so the reset succeeds and it is the version request that runs
    // out of time.
    OddDsp dsp(t.m(), 0x220, 3, false);
    bool found = true;
    ASSERT_EQ(t.run([&] { found = show::detectSoundBlaster(); }).status, -1);
    EXPECT_FALSE(found);
    EXPECT_TRUE(show::soundDetect.dspTimedOut);
    EXPECT_EQ(show::config.basePort, 0x270);
    EXPECT_EQ(show::config.irq, 7);
}

TEST(Dsp, WriteAndReadGiveUpOnABusyCard) {
    TestMachine t(withCard(false));
    show::config.basePort = 0x220;  // nothing there: the floating bus reads FFh, always busy
    show::soundDetect.dspTimedOut = false;
    ASSERT_EQ(t.run([] { show::dspWrite(0xE1); }).status, -1);
    EXPECT_TRUE(show::soundDetect.dspTimedOut);
    auto silent = t.m().io().map(
        0x22E, 1, [](uint16_t) -> uint8_t { return 0x00; }, nullptr);  // never a byte waiting
    // The flag is still true from the write above; without clearing it the last check would pass
    // whatever dspRead did.
    show::soundDetect.dspTimedOut = false;
    ASSERT_EQ(t.run([] { show::dspRead(); }).status, -1);
    EXPECT_TRUE(show::soundDetect.dspTimedOut);
}

// -- Change Sounds on the setup screen ---------------------------------------

TEST(ChangeSounds, NoCardIsSavedWithMusicOff) {
    TestMachine t(withCard(false));
    // A music byte of 0 makes Change Sounds look for a card; with music on it would just switch it
    // off.
    t.writeFile(show::kConfigName, {0x0A, 0x00, 0x00, 0x20, 0x02, 0x05, 0x00});
    // Change Sounds, then Save Config, then Run Demo.
    t.type({"Down", "Down", "Enter", "Down", "Down", "Down", "Enter", "Enter"});
    ASSERT_EQ(setup_test::runSetup(t).status, -1);
    EXPECT_EQ(show::config.musicOn, 0);
    // The failed probe replaces the port and IRQ as well: the file held 220h and 5, and now holds
    // 270h (70 02) and 7.
    EXPECT_EQ(t.readFile(show::kConfigName), (std::vector<uint8_t>{0x0A, 0x00, 0x00, 0x70, 0x02, 0x07, 0x00}));
}

TEST(ChangeSounds, NoCardMessage) {
    TestMachine t(withCard(false));
    ASSERT_EQ(t.run([] { show::changeSounds(); }).status, -1);
    EXPECT_TRUE(t.screenLines()[23].starts_with("No SoundBlaster found !!      "));
    EXPECT_EQ(show::config.musicOn, 0);
    EXPECT_EQ(show::config.musicByte, 0);
}

TEST(ChangeSounds, IrqQuestionRefusesFourAndSix) {
    TestMachine t(withCard(true, 0x240));
    // 4 and 6 are each refused and the question is put again, so all six keys must be used up
    // before the run ends normally.
    t.type({"4", "Enter", "6", "Enter", "5", "Enter"});
    ASSERT_EQ(t.run([] { show::changeSounds(); }).status, -1);
    EXPECT_EQ(t.host().typedNext, t.host().typed.size());
    EXPECT_EQ(show::config.basePort, 0x240);
    EXPECT_EQ(show::config.irq, 5);
    EXPECT_EQ(show::config.musicOn, 1);
    EXPECT_EQ(show::config.musicByte, 1);
    // The question's row is blanked once an allowed IRQ has been given.
    EXPECT_EQ(t.screenLines()[23].substr(0, 78), std::string(78, ' '));
}

TEST(ChangeSounds, IrqQuestionLayout) {
    TestMachine t(withCard(true));
    t.type({"1", "0"});  // the answer is still being typed when the keys run out
    ASSERT_EQ(t.run([] { show::changeSounds(); }).status, pc::exitStatus::kNoInput);
    std::string row = t.screenLines()[23];
    EXPECT_EQ(row.substr(0, 64), "SoundBlaster found. What is your IRQ for DMA ? (2,3,5,7,10) : 10");
    EXPECT_EQ(t.attrAt(1, 24), 0x07);
    // The question with its closing ": " fills 62 columns, so column 63 is the first typed digit,
    // shown in a colour of its own.
    EXPECT_EQ(t.attrAt(63, 24), 0x0E);
}

TEST(ChangeSounds, MusicOnSwitchesOffWithoutAProbeThenDetectsAgain) {
    TestMachine t(withCard(true));
    show::config.musicOn = 1;
    show::config.musicByte = 1;
    // 250h and 10 differ from the card's 220h and the probe's 7, so the checks below show that
    // switching off leaves both fields alone.
    show::config.basePort = 0x250;
    show::config.irq = 10;
    auto before = t.screenLines();
    ASSERT_EQ(t.run([] { show::changeSounds(); }).status, -1);
    EXPECT_EQ(show::config.musicOn, 0);
    EXPECT_EQ(show::config.musicByte, 0);
    EXPECT_EQ(show::config.basePort, 0x250);
    EXPECT_EQ(show::config.irq, 10);
    EXPECT_EQ(t.m().soundBlaster().resets(), 0u);
    EXPECT_EQ(t.screenLines(), before);

    // Keys are queued only now because the first call asks nothing. The second call finds musicOn
    // at 0 from the first and therefore probes, and the typed 7 answers its IRQ question.
    t.type({"7", "Enter"});
    ASSERT_EQ(t.run([] { show::changeSounds(); }).status, -1);
    EXPECT_EQ(t.m().soundBlaster().resets(), 1u);
    EXPECT_EQ(show::config.basePort, 0x220);
    EXPECT_EQ(show::config.irq, 7);
    EXPECT_EQ(show::config.musicOn, 1);
}

}  // namespace
