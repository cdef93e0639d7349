#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/cpu.h"

namespace {

// Bits 12-15 of FLAGS as each processor class shows them after a write.
struct FlagsCase {
    pc::CpuType cpu;
    uint16_t written;
    uint16_t high;  // bits 12-15 read back
};

class CpuFlagsTest : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(CpuFlagsTest, HighBitsReadAsTheProcessorKeepsThem) {
    pc::Cpu cpu(GetParam().cpu);
    cpu.writeFlags(GetParam().written);
    uint16_t f = cpu.readFlags();
    EXPECT_EQ(f & 0xF000, GetParam().high);
    // The arithmetic and control bits come back as written; bit 1 always reads 1,
    // bits 3 and 5 always 0.
    EXPECT_EQ(f & 0x0FD5, GetParam().written & 0x0FD5);
    EXPECT_EQ(f & 0x002A, 0x0002);
}

INSTANTIATE_TEST_SUITE_P(
    Processors, CpuFlagsTest,
    ::testing::Values(FlagsCase{pc::CpuType::i8086, 0x0202, 0xF000}, FlagsCase{pc::CpuType::i8086, 0xFFFF, 0xF000},
                      FlagsCase{pc::CpuType::i286, 0xF2D7, 0x0000}, FlagsCase{pc::CpuType::i286, 0x0202, 0x0000},
                      FlagsCase{pc::CpuType::i386, 0xF202, 0x7000}, FlagsCase{pc::CpuType::i386, 0x5202, 0x5000},
                      FlagsCase{pc::CpuType::i386, 0x0A03, 0x0000}));

TEST(CpuTest, InterruptFlagChangesAreReported) {
    pc::Cpu cpu;
    int told = 0;
    cpu.setOnInterruptsEnabled([&] { ++told; });
    EXPECT_TRUE(cpu.interruptsEnabled());
    cpu.sti();  // already on: nothing to tell
    cpu.cli();
    EXPECT_FALSE(cpu.interruptsEnabled());
    EXPECT_FALSE(cpu.readFlags() & pc::Cpu::kInterruptFlag);
    cpu.sti();
    cpu.writeFlags(0x0002);
    cpu.writeFlags(0x0202);  // POPF that enables interrupts
    EXPECT_EQ(told, 2);
}

// A loop's cycles gathered by a Batch: every event runs after the same step as
// with a charge a step, at the same instant, also one that an event schedules
// and one that falls due exactly at a step's end; the time is exact after a
// flush and at the end of the batch.
TEST(CpuTest, ABatchOfStepsRunsEveryEventAtItsStep) {
    // Steps of 40 to 100 cycles at 33 MHz (30303 ps a cycle), 5000 of them.
    auto steps = [](int i) { return uint64_t(40 + (i * 37) % 61); };
    auto run = [&](bool batched) {
        pc::Clock clock;
        pc::Cpu cpu;
        cpu.setTiming(&clock, 33.0);
        std::vector<std::string> log;
        int step = 0;
        auto note = [&](const char* what) {
            return [&log, &step, &clock, what] {
                log.push_back(std::string(what) + " after step " + std::to_string(step) + " at " +
                              std::to_string(clock.now()));
            };
        };
        clock.schedule(1, note("a"));
        clock.schedule(1000000, note("b"));
        clock.schedule(1000000, [&] { clock.scheduleIn(250000, note("c")); });
        // The end of the first step whose time is a whole number of nanoseconds
        // (a multiple of 1000 cycles): its own charge reaches it.
        uint64_t cycles = 0;
        for (int i = 0; i < 5000 && (cycles == 0 || cycles % 1000 != 0); ++i) cycles += steps(i);
        clock.schedule(pc::Nanoseconds(cycles * 30303 / 1000), note("d"));
        clock.schedule(pc::Nanoseconds(cycles * 30303 / 1000) + 1, note("e"));
        {
            pc::Cpu::Batch batch(cpu);
            for (step = 0; step < 5000; ++step) {
                if (batched) batch.spend(steps(step));
                else cpu.spendCycles(steps(step));
                if (step == 2500) {
                    if (batched) batch.flush();
                    log.push_back("looked at " + std::to_string(clock.now()));
                }
            }
        }
        log.push_back("ended at " + std::to_string(clock.now()));
        return log;
    };
    auto oneByOne = run(false);
    EXPECT_EQ(run(true), oneByOne);
    EXPECT_EQ(oneByOne.size(), 7u);
}

// The host ends a run by throwing from an event (a stop, a seek). Thrown from
// inside a batch, the exception reaches the loop's caller once, with the clock
// at the event; leaving the batch charges nothing more (it used to charge the
// gathered time again, run the next event, throw a second time and abort).
TEST(CpuTest, AnEventThatThrowsLeavesTheBatchOnce) {
    struct Stop {};
    pc::Clock clock;
    pc::Cpu cpu;
    cpu.setTiming(&clock, 33.0);
    int thrown = 0;
    std::function<void()> stop = [&] {
        clock.scheduleIn(1, stop);  // the session asks at every event after a stop
        ++thrown;
        throw Stop{};
    };
    clock.schedule(5000, stop);
    auto loop = [&] {
        pc::Cpu::Batch batch(cpu);
        for (int i = 0; i < 1000; ++i) batch.spend(100);  // 3 us a step
    };
    EXPECT_THROW(loop(), Stop);
    EXPECT_EQ(thrown, 1);
    EXPECT_GE(clock.now(), 5000);
    EXPECT_LT(clock.now(), 5000 + 3031);
}

}  // namespace
