#include <gtest/gtest.h>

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

}  // namespace
