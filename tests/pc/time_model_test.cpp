// What the processor's work, DOS calls, the disk and XMS moves cost in emulated
// time on a few machines (docs/time-model.md has the figures).
#include <gtest/gtest.h>

#include <fstream>

#include "pc_test_host.h"

namespace {

constexpr uint32_t kBlock = 9216;  // 10 ms at 900 KB/s

void writeFile(const std::filesystem::path& p, size_t bytes) {
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
}

// The emulated time that `work` takes on `m`.
pc::Nanoseconds timeOf(pc::Machine& m, const std::function<void()>& work) {
    pc::Nanoseconds t0 = m.clock().now();
    work();
    return m.clock().now() - t0;
}

uint16_t openData(pc::Machine& m) {
    uint16_t h = 0;
    EXPECT_EQ(m.dos().open("DATA.BIN", 0, h), pc::dosError::kNone);
    return h;
}

void readBlock(pc::Machine& m, uint16_t h) {
    uint16_t done = 0;
    EXPECT_EQ(m.dos().read(h, 0x20000, kBlock, done), pc::dosError::kNone);
    EXPECT_EQ(done, kBlock);
}

// An XMS move of 22500 bytes (one animation frame) from conventional memory
// into a block.
void storeFrame(pc::Machine& m, uint16_t handle) {
    uint32_t rec = 0x9000;
    m.memory().write32(rec, 22500);
    m.memory().write16(rec + 4, 0);
    m.memory().write32(rec + 6, 0x20000000);  // 2000:0000
    m.memory().write16(rec + 10, handle);
    m.memory().write32(rec + 12, 0);
    pc::Registers r;
    r.setAh(0x0B);
    r.ds = 0x0900;
    r.si = 0;
    m.xms().call(r);
    EXPECT_EQ(r.ax, 1);
}

struct TimeCase {
    const char* name;
    pc::CpuType cpu;
    std::optional<double> mhz;
    uint32_t diskKBps;
    // Expected times in ns: one DOS call of no transfer (a seek), the first
    // block read after opening, the block that follows it, and a frame's XMS move.
    pc::Nanoseconds call, firstRead, nextRead, xmsFrame;
};

class TimeModelTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeModelTest, ChargesCallsAccessTransferAndMoves) {
    const TimeCase& c = GetParam();
    pc::Settings s;
    s.cpu = c.cpu;
    s.cpuMhz = c.mhz;
    s.diskKBps = c.diskKBps;
    pctest::Rig rig(s);
    pc::Machine& m = rig.m();
    writeFile(rig.dir() / "DATA.BIN", 4 * kBlock);
    uint16_t h = openData(m);
    const pc::Nanoseconds slack = 100;  // the rates are kept as whole picoseconds
    EXPECT_NEAR(timeOf(m, [&] { readBlock(m, h); }), c.firstRead, slack) << "first read: access and transfer";
    EXPECT_NEAR(timeOf(m, [&] { readBlock(m, h); }), c.nextRead, slack) << "a read that goes on: transfer only";
    EXPECT_NEAR(timeOf(m, [&] { m.dos().seek(h, 0); }), c.call, slack);
    EXPECT_NEAR(timeOf(m, [&] { readBlock(m, h); }), c.firstRead, slack) << "back at the start: the heads move";
    // Another file between two reads of this one moves the heads too.
    uint16_t other = openData(m);
    readBlock(m, other);
    EXPECT_NEAR(timeOf(m, [&] { readBlock(m, h); }), c.firstRead, slack);

    pc::Registers r;
    r.setAh(0x09);
    r.dx = 23;
    m.xms().call(r);
    ASSERT_EQ(r.ax, 1);
    EXPECT_NEAR(timeOf(m, [&] { storeFrame(m, r.dx); }), c.xmsFrame, slack);
}

// A DOS call is 4000 cycles; a 386 moves a word in 3 cycles after 400 for the
// call, a 286 in 6 after 1000.
constexpr pc::Nanoseconds kMs = pc::kNsPerMs;
constexpr pc::Nanoseconds call386 = 121212, call286 = 333332;  // 4000 cycles at 33 and 12 MHz
constexpr pc::Nanoseconds access = 18 * kMs, transfer900 = 10 * kMs;

INSTANTIATE_TEST_SUITE_P(Machines, TimeModelTest,
                         ::testing::Values(TimeCase{"Default386At33", pc::CpuType::i386, std::nullopt, 900, call386,
                                                    call386 + access + transfer900, call386 + transfer900, 1034848},
                                           TimeCase{"I286At12", pc::CpuType::i286, std::nullopt, 900, call286,
                                                    call286 + access + transfer900, call286 + transfer900, 5708310},
                                           // Twice the clock halves the processor's part, not the disk's.
                                           TimeCase{"I386At66", pc::CpuType::i386, 66.0, 900, 60608,
                                                    60608 + access + transfer900, 60608 + transfer900, 517441},
                                           TimeCase{"FasterDisk", pc::CpuType::i386, std::nullopt, 1800, call386,
                                                    call386 + access + transfer900 / 2, call386 + transfer900 / 2,
                                                    1034848},
                                           TimeCase{"DiskWithoutTime", pc::CpuType::i386, std::nullopt, 0, call386,
                                                    call386, call386, 1034848},
                                           // The fast machine: nothing of it takes time, whatever the disk's rate.
                                           TimeCase{"Fast", pc::CpuType::i386, 0.0, 900, 0, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CpuTime, CyclesTakeTheirTimeAtTheClockRate) {
    pc::Settings s;
    pctest::Rig rig(s);
    pc::Machine& m = rig.m();
    EXPECT_DOUBLE_EQ(m.cpu().mhz(), 33.0);
    EXPECT_NEAR(timeOf(m, [&] { m.cpu().spendCycles(33000000); }), pc::kNsPerSecond, 1000);
    // Single cycles add up exactly enough: 33 of them are a microsecond.
    EXPECT_NEAR(timeOf(m,
                       [&] {
                           for (int i = 0; i < 33000; ++i) m.cpu().spendCycles(1);
                       }),
                pc::kNsPerMs, 1000);
    s.cpu = pc::CpuType::i8086;
    pctest::Rig xt(s);
    EXPECT_DOUBLE_EQ(xt.m().cpu().mhz(), 4.77);
}

}  // namespace
