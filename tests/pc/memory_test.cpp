#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "pc_test_host.h"

namespace {

TEST(FarPtrTest, LinearAddressesAndPackedForm) {
    EXPECT_EQ((pc::FarPtr{0xA000, 0x0140}.linear()), 0xA0140u);
    EXPECT_EQ((pc::FarPtr{0xFFFF, 0x0010}.linear()), 0x00000u);  // wraps at 1 MiB
    EXPECT_EQ((pc::FarPtr{0x1234, 0x5678}.packed()), 0x12345678u);
    EXPECT_EQ(pc::FarPtr::fromPacked(0x12345678u), (pc::FarPtr{0x1234, 0x5678}));
    EXPECT_EQ(pc::FarPtr::fromLinear(0xB8123), (pc::FarPtr{0xB812, 0x0003}));
    EXPECT_EQ((pc::FarPtr{0x1000, 0xFFFF} + 2), (pc::FarPtr{0x1000, 0x0001}));  // offsets wrap in the segment
}

TEST(MemoryTest, WordsAreLittleEndianAndWrapAtTheTop) {
    pc::Memory mem;
    mem.write16(0xFFFFF, 0xBEEF);
    EXPECT_EQ(mem.read8(0xFFFFF), 0xEF);
    EXPECT_EQ(mem.read8(0x00000), 0xBE);
    mem.write32(0x500, 0x11223344);
    EXPECT_EQ(mem.read16(0x500), 0x3344);
    EXPECT_EQ(mem.read16(0x502), 0x1122);
    std::vector<uint8_t> out(4);
    mem.writeBlock(0xFFFFE, "\x01\x02\x03\x04", 4);
    mem.readBlock(0xFFFFE, out.data(), 4);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(mem.read8(0x00001), 0x04);
}

// The ascending move: every unit is read before it is written.
struct MoveCase {
    const char* name;
    uint32_t dst, src, count, unit;
    std::vector<uint8_t> expected;  // bytes 0x100.. after the move
};

class MoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveTest, ResultOfAStringMove) {
    pc::Memory mem;
    for (uint8_t i = 0; i < 8; ++i) mem.write8(0x100 + i, uint8_t(0x10 + i));
    auto& c = GetParam();
    mem.moveAscending(c.dst, c.src, c.count, c.unit);
    std::vector<uint8_t> got(8);
    mem.readBlock(0x100, got.data(), 8);
    EXPECT_EQ(got, c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Overlaps, MoveTest,
    ::testing::Values(
        MoveCase{"down by one byte", 0x100, 0x101, 7, 1, {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x17}},
        MoveCase{"down by one, words", 0x100, 0x101, 3, 2, {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x16, 0x17}},
        MoveCase{"up by one byte repeats", 0x101, 0x100, 6, 1, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x17}},
        MoveCase{"up by one, words", 0x101, 0x100, 3, 2, {0x10, 0x10, 0x11, 0x11, 0x13, 0x13, 0x15, 0x17}},
        MoveCase{"up by two, words", 0x102, 0x100, 3, 2, {0x10, 0x11, 0x10, 0x11, 0x10, 0x11, 0x10, 0x11}},
        MoveCase{"count 0", 0x100, 0x104, 0, 2, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Screen-memory traffic costs time at the bus speed; conventional memory is free.
struct BusCase {
    const char* name;
    double mbps;
    uint32_t dst, src, count;
    pc::Nanoseconds expected;
};

class BusCostTest : public ::testing::TestWithParam<BusCase> {};

TEST_P(BusCostTest, CopyTakesBusTime) {
    pc::Settings s;
    s.vgaBusMBps = GetParam().mbps;
    pctest::Rig rig(s);
    pc::Clock& clock = rig.m().clock();
    pc::Nanoseconds before = clock.now();
    rig.m().memory().moveAscending(GetParam().dst, GetParam().src, GetParam().count, 1);
    EXPECT_EQ(clock.now() - before, GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Speeds, BusCostTest,
                         ::testing::Values(
                             // The credits window scroll: 37760 bytes read and written in screen memory.
                             BusCase{"window scroll", 8.0, 0xA0000 + 41 * 320, 0xA0000 + 42 * 320, 37760, 75520 * 125},
                             BusCase{"picture into screen", 8.0, 0xA0000, 0x20000, 64000, 64000 * 125},
                             BusCase{"picture at 16 MB/s", 16.0, 0xA0000, 0x20000, 64000, 4000000},
                             BusCase{"text buffer counts too", 8.0, 0xB8000, 0x20000, 160, 160 * 125},
                             BusCase{"straddling the window", 8.0, 0x9FF00, 0x20000, 512, 256 * 125},
                             BusCase{"conventional only", 8.0, 0x30000, 0x20000, 64000, 0}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(BusCostTest, SingleBytesAddUpExactly) {
    pctest::Rig rig;  // 8 MB/s: 125 ns a byte
    pc::Memory& mem = rig.m().memory();
    pc::Nanoseconds before = rig.m().clock().now();
    for (int i = 0; i < 100; ++i) mem.write8(0xA0000 + i, uint8_t(mem.read8(0xA0000 + i) + 1));
    mem.read16(0xA1000);
    mem.write8(0x20000, 1);
    EXPECT_EQ(rig.m().clock().now() - before, 202 * 125);
    EXPECT_EQ(mem.vgaBytesMoved(), 202u);
}

TEST(BusCostTest, EventsFallDuePartWayThroughALongCopy) {
    pctest::Rig rig;
    pc::Memory& mem = rig.m().memory();
    std::vector<uint8_t> picture(64000, 0x55);
    pc::Nanoseconds start = rig.m().clock().now();
    // At 4 ms about half of the 8 ms copy has reached the screen.
    uint32_t copiedAtEvent = 0;
    rig.m().clock().schedule(start + 4 * pc::kNsPerMs, [&] {
        const uint8_t* screen = mem.raw(0xA0000);
        while (copiedAtEvent < 64000 && screen[copiedAtEvent] == 0x55) ++copiedAtEvent;
    });
    mem.writeBlock(0xA0000, picture.data(), uint32_t(picture.size()));
    EXPECT_NEAR(double(copiedAtEvent), 32000.0, double(pc::Memory::kBusSlice));
}

// A long copy is made in fewer steps where nothing can happen between its
// slices; what every event sees is what it would see with the copy made one
// slice (kBusSlice bytes) at a time, down to the byte: events due at a slice's
// end, in its middle, at the start, several in one copy, and one that
// schedules another part way.
struct SliceCase {
    const char* name;
    uint32_t dst, src, count, unit;
    double mbps;
    std::vector<pc::Nanoseconds> eventsNs;  // after the copy starts
    int64_t chargedPs = 77;                 // a part of a nanosecond counted before
};

class SliceTest : public ::testing::TestWithParam<SliceCase> {};

TEST_P(SliceTest, EventsSeeTheCopyAsOneSliceAtATimeLeavesIt) {
    const SliceCase& c = GetParam();
    const uint32_t bytes = c.count * c.unit;
    // What each event sees: a hash of the screen and the clock.
    auto run = [&](bool sliceBySlice) {
        pc::Settings s;
        s.vgaBusMBps = c.mbps;
        pctest::Rig rig(s);
        pc::Memory& mem = rig.m().memory();
        pc::Clock& clock = rig.m().clock();
        for (uint32_t i = 0; i < 0x20000; ++i) mem.raw(0xA0000)[i] = uint8_t(i * 7 + i / 251);
        for (uint32_t i = 0; i < 0x10000; ++i) mem.raw(0x20000)[i] = uint8_t(i * 13 + 5);
        clock.charge(c.chargedPs);
        std::vector<std::string> seen;
        auto look = [&] {
            uint64_t h = 0;
            for (uint32_t i = 0; i < 0x20000; ++i) h = h * 1099511628211ull + mem.raw(0xA0000)[i];
            seen.push_back(std::to_string(clock.now()) + " " + std::to_string(h));
        };
        pc::Nanoseconds start = clock.now();
        for (pc::Nanoseconds t : c.eventsNs) clock.schedule(start + t, look);
        // And one that another event schedules, 3 us after the first.
        if (!c.eventsNs.empty()) clock.schedule(start + c.eventsNs[0], [&] { clock.scheduleIn(3000, look); });
        if (!sliceBySlice) {
            mem.moveAscending(c.dst, c.src, c.count, c.unit);
        } else {
            for (uint32_t at = 0; at < bytes; at += pc::Memory::kBusSlice) {
                uint32_t n = std::min(pc::Memory::kBusSlice, bytes - at);
                mem.moveAscending(c.dst + at, c.src + at, n / c.unit, c.unit);
            }
        }
        look();
        return seen;
    };
    auto whole = run(false), sliced = run(true);
    EXPECT_EQ(whole, sliced);
    if (!c.eventsNs.empty()) {
        EXPECT_GE(whole.size(), 3u) << "events ran during the copy";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Copies, SliceTest,
    ::testing::Values(
        // 8 MB/s: 125 ns a byte, 8 us a slice into the screen.
        SliceCase{"into the screen", 0xA0000, 0x20000, 64000, 1, 8.0, {0, 1, 7999, 8000, 8001, 4000000, 7999999}},
        SliceCase{"on the slices' ends", 0xA0000, 0x20000, 64000, 1, 8.0, {8000, 16000, 4000000, 7992000}, 0},
        SliceCase{"within the screen, words",
                  0xA0000 + 41 * 320,
                  0xA0000 + 42 * 320,
                  18880,
                  2,
                  8.0,
                  {16000, 16001, 4720000, 9439000}},
        SliceCase{"straddling the window", 0x9F000, 0x20000, 9000, 1, 8.0, {10, 400000, 500000}},
        SliceCase{"out of the screen", 0x30000, 0xA0000, 30000, 1, 3.0, {1, 666666, 9999999}},
        SliceCase{"an odd speed", 0xA0000, 0x20000, 20000, 1, 7.3, {123456, 1369863, 2739726}},
        SliceCase{"nothing due meanwhile", 0xA0000, 0x20000, 64000, 1, 8.0, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
