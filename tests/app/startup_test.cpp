/*
 * Runs show::cpuClass() on a test machine set to each of three processors and checks the class
 * returned and the flags left behind.
 */
#include <gtest/gtest.h>

#include "app/fatal.h"
#include "app/startup.h"
#include "memory/xms.h"
#include "support/test_machine.h"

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
    // Only the low twelve bits must survive; the top four are where these processors differ, so
    // they are masked out.
    EXPECT_EQ(t.m().cpu().readFlags() & 0x0FFF, before & 0x0FFF);
}

INSTANTIATE_TEST_SUITE_P(Processors, CpuClassTest,
                         ::testing::Values(CpuCase{pc::CpuType::i8086, 0}, CpuCase{pc::CpuType::i286, 1},
                                           CpuCase{pc::CpuType::i386, 2}));

}  // namespace
