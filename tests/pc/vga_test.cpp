#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "pc/frame_hash.h"
#include "pc_test_host.h"

namespace {

using pc::Vga;

constexpr uint16_t kStatus = 0x3DA, kReadIndex = 0x3C7, kWriteIndex = 0x3C8, kData = 0x3C9;

TEST(VgaDacTest, IndexPortsMoveOnAfterEachTriple) {
    pctest::Rig rig;
    pc::IoBus& io = rig.m().io();
    io.out8(kWriteIndex, 254);
    for (uint8_t v : {1, 2, 3, 4, 5, 6, 0xFF, 8, 9}) io.out8(kData, v);  // 254, 255, then 0
    EXPECT_EQ(io.in8(kWriteIndex), 1);
    EXPECT_EQ(io.in8(kReadIndex), 0);  // DAC state: write mode
    auto& dac = rig.m().vga().dac();
    EXPECT_EQ(dac[254 * 3], 1);
    EXPECT_EQ(dac[255 * 3 + 2], 6);
    EXPECT_EQ(dac[0], 0x3F);  // six bits kept
    EXPECT_EQ(dac[2], 9);

    io.out8(kReadIndex, 255);
    EXPECT_EQ(io.in8(kReadIndex), 3);  // DAC state: read mode
    std::vector<uint8_t> got;
    for (int i = 0; i < 6; ++i) got.push_back(io.in8(kData));
    EXPECT_EQ(got, (std::vector<uint8_t>{4, 5, 6, 0x3F, 8, 9}));
}

// What a VGA's DAC does with one address register and a latch, step by step:
// each case writes ports (value >= 0) or reads them (expected value), then the
// entries 7 and 8 must hold what the card holds.
struct DacStep {
    uint16_t port;
    int write;     // -1: a read
    int expected;  // for a read
};
struct DacCase {
    const char* name;
    std::vector<DacStep> steps;
    std::array<uint8_t, 3> entry7, entry8;
};

class VgaDacSequenceTest : public ::testing::TestWithParam<DacCase> {};

TEST_P(VgaDacSequenceTest, LatchesAndSharesTheAddress) {
    pctest::Rig rig;
    pc::IoBus& io = rig.m().io();
    rig.m().vga().setDacEntry(7, 1, 2, 3);
    rig.m().vga().setDacEntry(8, 4, 5, 6);
    size_t n = 0;
    for (const DacStep& s : GetParam().steps) {
        ++n;
        if (s.write >= 0) io.out8(s.port, uint8_t(s.write));
        else EXPECT_EQ(io.in8(s.port), s.expected) << "step " << n << ", port " << std::hex << s.port;
    }
    const auto& dac = rig.m().vga().dac();
    EXPECT_EQ((std::array<uint8_t, 3>{dac[21], dac[22], dac[23]}), GetParam().entry7);
    EXPECT_EQ((std::array<uint8_t, 3>{dac[24], dac[25], dac[26]}), GetParam().entry8);
}

// The same steps with each run of writes to the data port as one string of
// writes (REP OUTSB): the DAC takes it byte by byte.
TEST_P(VgaDacSequenceTest, AStringOfWritesIsItsBytesInOrder) {
    pctest::Rig rig;
    pc::IoBus& io = rig.m().io();
    rig.m().vga().setDacEntry(7, 1, 2, 3);
    rig.m().vga().setDacEntry(8, 4, 5, 6);
    std::vector<uint8_t> string;
    auto flush = [&] {
        io.outs8(kData, string.data(), string.size());
        string.clear();
    };
    for (const DacStep& s : GetParam().steps) {
        if (s.write >= 0 && s.port == kData) {
            string.push_back(uint8_t(s.write));
            continue;
        }
        flush();
        if (s.write >= 0) io.out8(s.port, uint8_t(s.write));
        else EXPECT_EQ(io.in8(s.port), s.expected) << "port " << std::hex << s.port;
    }
    flush();
    const auto& dac = rig.m().vga().dac();
    EXPECT_EQ((std::array<uint8_t, 3>{dac[21], dac[22], dac[23]}), GetParam().entry7);
    EXPECT_EQ((std::array<uint8_t, 3>{dac[24], dac[25], dac[26]}), GetParam().entry8);
}

INSTANTIATE_TEST_SUITE_P(
    Card, VgaDacSequenceTest,
    ::testing::Values(
        // Red and green written, then a new address: the colour never reached
        // the DAC (a DAC that stores each component would show 40, 41, 3).
        DacCase{"TwoComponentsThenANewIndex",
                {{kWriteIndex, 7, 0}, {kData, 40, 0}, {kData, 41, 0}, {kWriteIndex, 8, 0}},
                {1, 2, 3},
                {4, 5, 6}},
        // The new address starts a fresh triple: 50, 51, 52 go to entry 8.
        DacCase{"APartTripleIsDropped",
                {{kWriteIndex, 7, 0},
                 {kData, 40, 0},
                 {kWriteIndex, 8, 0},
                 {kData, 50, 0},
                 {kData, 51, 0},
                 {kData, 52, 0},
                 {kWriteIndex, -1, 9}},
                {1, 2, 3},
                {50, 51, 52}},
        // Read mode: the entry is fetched and the address points past it; the
        // state port says read mode until an address is set for writing.
        DacCase{"ReadModeFetchesAndMovesOn",
                {{kReadIndex, 7, 0},
                 {kWriteIndex, -1, 8},
                 {kReadIndex, -1, 3},
                 {kData, -1, 1},
                 {kData, -1, 2},
                 {kData, -1, 3},
                 {kWriteIndex, -1, 9},
                 {kData, -1, 4},
                 {kWriteIndex, 7, 0},
                 {kReadIndex, -1, 0}},
                {1, 2, 3},
                {4, 5, 6}},
        // One address for both modes: writing after a read address goes to the
        // entry after it.
        DacCase{"WritesAfterAReadAddressGoPastIt",
                {{kReadIndex, 7, 0}, {kData, 60, 0}, {kData, 61, 0}, {kData, 62, 0}},
                {1, 2, 3},
                {60, 61, 62}},
        // A read address set in the middle of a triple being written drops it.
        DacCase{"AReadAddressDropsAPartTriple",
                {{kWriteIndex, 7, 0}, {kData, 40, 0}, {kData, 41, 0}, {kReadIndex, 7, 0}, {kData, -1, 1}},
                {1, 2, 3},
                {4, 5, 6}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VgaTimingTest, RetraceAtSeventyHertzForTwoLines) {
    EXPECT_EQ(Vga::retraceStart(1), 14268123);                                       // 359200 dots at 25.175 MHz
    EXPECT_NEAR(double(Vga::retraceStart(70086)), 1000.0 * pc::kNsPerSecond, 10e6);  // 70.086 a second
    EXPECT_EQ(Vga::kRetraceLength, 63555);                                           // 1600 dots

    struct Probe {
        pc::Nanoseconds at;
        uint8_t status;
    };
    const pc::Nanoseconds r3 = Vga::retraceStart(3);
    auto dots = [](int64_t n) { return pc::Nanoseconds(n * 40000 / 1007); };
    const Probe probes[] = {
        {r3 - 1, 0x01},  // the blanked lines below the picture
        {r3, 0x09},      // retrace starts: bits 3 and 0
        {r3 + Vga::kRetraceLength - 1, 0x09},
        {r3 + Vga::kRetraceLength + 100, 0x01},  // retrace over, still blanked
        {r3 + dots(37 * 800 + 10), 0x00},        // the first visible line
        {r3 + dots(37 * 800 + 650), 0x01},       // horizontal blanking
        {r3 + dots(436 * 800 + 630), 0x00},      // the last visible line
        {r3 + dots(437 * 800 + 10), 0x01},
    };
    pctest::Rig rig;
    for (auto& p : probes) {
        rig.m().clock().advanceTo(p.at);
        EXPECT_EQ(rig.m().vga().status(), p.status) << p.at;
        EXPECT_EQ(Vga::frameAt(p.at), p.at >= r3 ? 3u : 2u);
    }
}

// Polls port 3DAh until bit 3 equals `bit`; gives the emulated time it stopped at.
pc::Nanoseconds pollUntil(pc::Machine& m, bool bit) {
    for (int reads = 0; reads < 10; ++reads)
        if (bool(m.io().in8(kStatus) & 0x08) == bit) return m.clock().now();
    ADD_FAILURE() << "polling did not reach the edge";
    return -1;
}

TEST(VgaTimingTest, PollingWaitsExactlyToTheEdge) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    m.clock().advanceTo(Vga::retraceStart(4) + 1000);  // inside retrace 4
    EXPECT_EQ(pollUntil(m, false), Vga::retraceStart(4) + Vga::kRetraceLength);
    EXPECT_EQ(pollUntil(m, true), Vga::retraceStart(5));
    EXPECT_EQ(pollUntil(m, false), Vga::retraceStart(5) + Vga::kRetraceLength);
}

TEST(VgaTimingTest, AReadLongAgoDoesNotCountAsPolling) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    m.clock().advanceTo(Vga::retraceStart(2) + 100000);
    EXPECT_EQ(m.io().in8(kStatus) & 0x08, 0);            // a single look in the display period
    m.clock().advanceTo(Vga::retraceStart(3) + 200000);  // time moves on, still display
    // A wait for the retrace from here ends at the very next one.
    EXPECT_EQ(pollUntil(m, false), Vga::retraceStart(3) + 200000);
    EXPECT_EQ(pollUntil(m, true), Vga::retraceStart(4));
    // And one entered inside a retrace after time moved lets that one pass.
    m.clock().advanceTo(Vga::retraceStart(6) + 5000);
    EXPECT_EQ(pollUntil(m, false), Vga::retraceStart(6) + Vga::kRetraceLength);
    EXPECT_EQ(pollUntil(m, true), Vga::retraceStart(7));
}

TEST(VgaTimingTest, TheHostGetsAFrameAtEachRetraceStart) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    std::vector<uint8_t> firstPixel;
    rig.host().onFrame = [&](const pc::FrameView& f) {
        if (f.mode == 0x13) firstPixel.push_back(f.pixels[0]);
        else EXPECT_NE(f.text, nullptr);
    };
    m.clock().advanceTo(pc::kNsPerSecond);
    ASSERT_EQ(rig.host().frames.size(), 70u);
    for (size_t i = 0; i < 70; ++i) {
        EXPECT_EQ(rig.host().frames[i].retrace, i + 1);
        EXPECT_EQ(rig.host().frames[i].time, Vga::retraceStart(i + 1));
        EXPECT_EQ(rig.host().frames[i].mode, 0x03);
    }
    pc::Registers r;
    r.ax = 0x0013;
    m.interrupt(0x10, r);
    // 1.2 ms into the frame the beam has scanned row 0 (line 37 begins at 1.176
    // ms): a write there shows in the next frame, one further down in this one.
    std::vector<uint8_t> row100;
    rig.host().onFrame = [&](const pc::FrameView& f) {
        firstPixel.push_back(f.pixels[0]);
        row100.push_back(f.pixels[100 * 320]);
    };
    m.memory().write8(0xA0000, 42);
    m.memory().write8(0xA0000 + 100 * 320, 43);
    m.clock().advanceTo(Vga::retraceStart(72));
    EXPECT_EQ(rig.host().frames.back().mode, 0x13);
    EXPECT_EQ(firstPixel, (std::vector<uint8_t>{0, 42}));
    EXPECT_EQ(row100, (std::vector<uint8_t>{43, 43}));
}

// The blink counter runs off the retrace: in text mode the frames carry 8
// retraces of the shown half, then 8 of the hidden one; mode 13h never blinks.
TEST(VgaTimingTest, FramesCarryTheTextBlinkPhase) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    std::vector<bool> phase;
    rig.host().onFrame = [&](const pc::FrameView& f) { phase.push_back(f.blinkOn); };
    m.clock().advanceTo(Vga::retraceStart(32));
    ASSERT_EQ(phase.size(), 32u);
    for (size_t i = 0; i < phase.size(); ++i) EXPECT_EQ(phase[i], ((i + 1) / 8) % 2 == 0) << "retrace " << i + 1;
    pc::Registers r;
    r.ax = 0x0013;
    m.interrupt(0x10, r);
    phase.clear();
    m.clock().advanceTo(Vga::retraceStart(48));
    EXPECT_EQ(phase, std::vector<bool>(16, true));
    EXPECT_TRUE(m.frame().blinkOn);
}

struct BeamCase {
    const char* name;
    bool beam;
    // Frames n and n + 1 around a picture copy that starts 2 ms before retrace
    // n: rows 0-49 go in before it, the rest after.
    int oldRows[2];  // rows of the old picture in each (the rest are new)
};

class VgaBeamTest : public ::testing::TestWithParam<BeamCase> {};

// The copy runs ahead of the beam (a row of 320 bytes every 40 us, the beam a
// row every 63.6 us): the beam sees the old picture whole, then the new one
// whole; a snapshot at the retrace catches the copy half way.
TEST_P(VgaBeamTest, ACopyAcrossTheRetraceIsSeenAsTheBeamSawIt) {
    pc::Settings s;
    s.beamFrames = GetParam().beam;
    pctest::Rig rig(s);
    pc::Machine& m = rig.m();
    m.vga().setMode(0x13);
    std::vector<uint8_t> picture(64000, 9);
    const uint64_t n = m.vga().retraceCount() + 3;
    m.clock().advanceTo(Vga::retraceStart(n) - 2 * pc::kNsPerMs);
    std::vector<int> oldRows;
    rig.host().onFrame = [&](const pc::FrameView& f) {
        int rows = 0;
        for (int y = 0; y < 200; ++y) rows += f.pixels[y * 320 + 5] == 0;
        oldRows.push_back(rows);
    };
    m.memory().writeBlock(0xA0000, picture.data(), 64000);
    m.clock().advanceTo(Vga::retraceStart(n + 1));
    ASSERT_EQ(oldRows.size(), 2u);
    EXPECT_EQ(oldRows[0], GetParam().oldRows[0]);
    EXPECT_EQ(oldRows[1], GetParam().oldRows[1]);
}

INSTANTIATE_TEST_SUITE_P(Frames, VgaBeamTest,
                         ::testing::Values(BeamCase{"Beam", true, {200, 0}},
                                           BeamCase{"RetraceSnapshot", false, {150, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame's serial is the one before's exactly when nothing it shows changed:
// whatever changes the display (through the bus, the DAC's ports, the BIOS, a
// mode set, the BIOS data's cursor) gives the next frame a new one, and a
// frame of the last one's serial has its hash.
struct SerialCase {
    const char* name;
    uint8_t mode;
    std::function<void(pc::Machine&)> prepare, change;  // before the frames; 8 ms into one
    int newSerials;  // frames after it that get a new serial (the beam shows a row late: 2)
};

class VgaSerialTest : public ::testing::TestWithParam<SerialCase> {};

TEST_P(VgaSerialTest, ANewSerialExactlyWhenTheDisplayChanged) {
    const SerialCase& c = GetParam();
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    m.vga().setMode(c.mode);
    if (c.prepare) c.prepare(m);
    std::vector<uint64_t> serials, hashes;
    rig.host().onFrame = [&](const pc::FrameView& f) {
        serials.push_back(f.serial);
        hashes.push_back(pc::hashFrame(f));
    };
    const uint64_t n = m.vga().retraceCount() + 3;
    m.clock().advanceTo(Vga::retraceStart(n) + 8 * pc::kNsPerMs);
    const size_t before = serials.size();
    if (c.change) c.change(m);
    m.clock().advanceTo(Vga::retraceStart(n + 4));
    ASSERT_EQ(serials.size(), before + 4);
    for (size_t i = 1; i < serials.size(); ++i) {
        EXPECT_NE(serials[i], 0u);
        if (serials[i] == serials[i - 1]) {
            EXPECT_EQ(hashes[i], hashes[i - 1]) << "frame " << i;
        }
    }
    EXPECT_EQ(serials[before - 1], serials[before - 2]) << "a steady display keeps its serial";
    int fresh = 0;
    for (size_t i = before; i < serials.size(); ++i) fresh += serials[i] != serials[i - 1];
    EXPECT_EQ(fresh, c.newSerials);
    if (c.change) {
        EXPECT_NE(hashes.back(), hashes[before - 1]) << "the change shows";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, VgaSerialTest,
    ::testing::Values(
        SerialCase{"Nothing", 0x13, nullptr, nullptr, 0},
        // Row 150 is below the beam 8 ms in: this frame shows it.
        SerialCase{"APixelBelowTheBeam", 0x13, nullptr,
                   [](pc::Machine& m) { m.memory().write8(0xA0000 + 150 * 320, 7); }, 1},
        // Row 10 the beam has passed: kept as it was for this frame, the next shows it.
        SerialCase{"APixelTheBeamHasPassed", 0x13, nullptr,
                   [](pc::Machine& m) { m.memory().write8(0xA0000 + 10 * 320, 7); }, 2},
        SerialCase{"ABlockBelowTheBeam", 0x13, nullptr,
                   [](pc::Machine& m) {
                       std::vector<uint8_t> row(320, 5);
                       m.memory().writeBlock(0xA0000 + 190 * 320, row.data(), 320);
                   },
                   1},
        SerialCase{"ADacEntryThroughItsPorts", 0x13, nullptr,
                   [](pc::Machine& m) {
                       m.io().out8(kWriteIndex, 0);
                       for (uint8_t v : {63, 0, 0}) m.io().out8(kData, v);
                   },
                   1},
        // Mode 13h again, keeping screen memory: the DAC is the default one again.
        SerialCase{"TheModeSetAgain", 0x13, [](pc::Machine& m) { m.vga().setDacEntry(0, 63, 63, 63); },
                   [](pc::Machine& m) { m.vga().setMode(0x93); }, 1},
        SerialCase{"ATextCell", 0x03, nullptr, [](pc::Machine& m) { m.memory().write16(0xB8000 + 24 * 160, 0x1E41); },
                   1},
        SerialCase{"TheCursorMovedInTheBiosData", 0x03, nullptr,
                   [](pc::Machine& m) { m.memory().write8(pc::layout::kBiosData + pc::layout::kBdaCursorPos, 9); }, 1},
        SerialCase{"TheCursorShapeThroughTheBios", 0x03, nullptr,
                   [](pc::Machine& m) {
                       pc::Registers r;
                       r.ax = 0x0100;
                       r.cx = 0x0007;
                       m.interrupt(0x10, r);
                   },
                   1}),
    [](const auto& info) { return std::string(info.param.name); });

struct ModeCase {
    uint8_t al;
    uint8_t mode;
    bool cleared;
};

class SetModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SetModeTest, BitSevenKeepsScreenMemory) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    std::memset(m.memory().raw(0xA0000), 0x5A, 0x20000);
    pc::Registers r;
    r.ax = GetParam().al;
    m.interrupt(0x10, r);
    EXPECT_EQ(m.vga().mode(), GetParam().mode);
    EXPECT_EQ(m.memory().raw(pc::layout::kBiosData)[pc::layout::kBdaVideoMode], GetParam().mode);
    const uint8_t* mem = m.memory().raw(0);
    if (GetParam().mode == 0x13) {
        for (uint32_t a = 0xA0000; a < 0xA0000 + 64000; ++a)
            ASSERT_EQ(mem[a], GetParam().cleared ? 0 : 0x5A) << std::hex << a;
    } else {
        for (uint32_t a = 0xB8000; a < 0xB8000 + 4000; a += 2) {
            ASSERT_EQ(mem[a], GetParam().cleared ? 0x20 : 0x5A) << std::hex << a;
            ASSERT_EQ(mem[a + 1], GetParam().cleared ? 0x07 : 0x5A) << std::hex << a;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SetModeTest,
                         ::testing::Values(ModeCase{0x13, 0x13, true}, ModeCase{0x93, 0x13, false},
                                           ModeCase{0x03, 0x03, true}, ModeCase{0x83, 0x03, false}));

TEST(VgaBiosTest, CursorShapeAndPosition) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    pc::Registers r;
    r.ax = 0x0100;
    r.cx = 0x2000;  // CH bits 5-6 = 01: no cursor
    m.interrupt(0x10, r);
    EXPECT_FALSE(m.vga().frameView().cursorVisible);
    r.ax = 0x0200;
    r.dx = 0x0C27;  // row 12, column 39
    m.interrupt(0x10, r);
    r.ax = 0x0100;
    r.cx = 0x0607;
    m.interrupt(0x10, r);
    pc::FrameView f = m.vga().frameView();
    EXPECT_TRUE(f.cursorVisible);
    EXPECT_EQ(f.cursorStart, 6);
    EXPECT_EQ(f.cursorEnd, 7);
    EXPECT_EQ(f.cursorColumn, 39);
    EXPECT_EQ(f.cursorRow, 12);
    r.ax = 0x0300;
    m.interrupt(0x10, r);
    EXPECT_EQ(r.dx, 0x0C27);
    EXPECT_EQ(r.cx, 0x0607);
}

TEST(VgaBiosTest, ReadDacBlock) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    for (int i = 0; i < 256; ++i) m.vga().setDacEntry(uint8_t(i), uint8_t(i & 63), uint8_t((i >> 2) & 63), 7);
    pc::Registers r;
    r.ax = 0x1017;
    r.bx = 254;
    r.cx = 3;  // 254, 255 and around to 0
    r.es = 0x2000;
    r.dx = 0x0010;
    m.interrupt(0x10, r);
    std::vector<uint8_t> got(9);
    m.memory().readBlock(0x20010, got.data(), 9);
    EXPECT_EQ(got, (std::vector<uint8_t>{62, 63, 7, 63, 63, 7, 0, 0, 7}));
}

struct DisplayCase {
    pc::Display display;
    uint8_t al;
    uint16_t bx;
};

class DisplayCombinationTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayCombinationTest, AnswerPerDisplaySetting) {
    pc::Settings s;
    s.display = GetParam().display;
    pctest::Rig rig(s);
    pc::Registers r;
    r.ax = 0x1A00;
    r.bx = 0x5555;
    rig.m().interrupt(0x10, r);
    EXPECT_EQ(r.al(), GetParam().al);
    EXPECT_EQ(r.bx, GetParam().bx);
}

INSTANTIATE_TEST_SUITE_P(Displays, DisplayCombinationTest,
                         ::testing::Values(DisplayCase{pc::Display::VgaColour, 0x1A, 0x0008},
                                           DisplayCase{pc::Display::VgaMono, 0x1A, 0x0007},
                                           DisplayCase{pc::Display::Mcga, 0x1A, 0x000C},
                                           // No VGA BIOS: nothing answers, BX keeps its value.
                                           DisplayCase{pc::Display::None, 0x00, 0x5555}));

}  // namespace
