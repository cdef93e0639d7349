/*
 * Checks how the Sound Blaster's DSP answers on the I/O bus. The parameterized test probes six
 * base ports with a card at 220h, at 240h or absent, and asks for the version only at the base
 * where the card sits. The last test shows that the second reset write does nothing alone.
 */
#include <gtest/gtest.h>

#include "pc_test_host.h"

namespace {

// The probe a program makes: reset, wait for a byte, expect AAh.
bool probe(pc::IoBus& io, uint16_t base, int& statusReads) {
    io.out8(uint16_t(base + 6), 1);
    io.out8(uint16_t(base + 6), 0);
    statusReads = 0;
    bool ready = false;
    while (statusReads < 50 && !ready) {
        ++statusReads;
        ready = io.in8(uint16_t(base + 0x0E)) & 0x80;
    }
    // An empty base reads FFh, which has bit 7 set, so the loop ends after one read and only the
    // AAh comparison turns that base down.
    return ready && io.in8(uint16_t(base + 0x0A)) == 0xAA;
}

struct CardCase {
    bool present;
    uint16_t base;
    uint8_t major, minor;
};

class DspTest : public ::testing::TestWithParam<CardCase> {};

TEST_P(DspTest, ResetThenVersion) {
    pc::Settings s;
    s.soundBlaster.present = GetParam().present;
    s.soundBlaster.basePort = GetParam().base;
    s.soundBlaster.dspMajor = GetParam().major;
    s.soundBlaster.dspMinor = GetParam().minor;
    pctest::Rig rig(s);
    pc::IoBus& io = rig.m().io();
    for (uint16_t base = 0x210; base <= 0x260; base += 0x10) {
        int reads = 0;
        bool found = probe(io, base, reads);
        bool here = GetParam().present && base == GetParam().base;
        EXPECT_EQ(found, here) << std::hex << base;
        if (!here) {
            // Nothing answers there: the floating bus reads FFh.
            EXPECT_EQ(io.in8(uint16_t(base + 0x0A)), 0xFF);
            EXPECT_EQ(io.in8(uint16_t(base + 0x0C)), 0xFF);
            continue;
        }
        EXPECT_GT(reads, 1) << "the answer takes a few status reads";
        EXPECT_EQ(io.in8(uint16_t(base + 0x0C)) & 0x80, 0);  // ready for a command
        // Command E1h queues two bytes, major then minor; bit 7 of the status must drop once both
        // are read.
        io.out8(uint16_t(base + 0x0C), 0xE1);
        EXPECT_TRUE(io.in8(uint16_t(base + 0x0E)) & 0x80);
        EXPECT_EQ(io.in8(uint16_t(base + 0x0A)), GetParam().major);
        EXPECT_EQ(io.in8(uint16_t(base + 0x0A)), GetParam().minor);
        EXPECT_FALSE(io.in8(uint16_t(base + 0x0E)) & 0x80);
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, DspTest,
                         ::testing::Values(CardCase{true, 0x220, 2, 1}, CardCase{true, 0x240, 4, 5},
                                           CardCase{false, 0x220, 2, 1}));

TEST(DspTest, NoAnswerWithoutAFullReset) {
    pctest::Rig rig;
    pc::IoBus& io = rig.m().io();
    io.out8(0x226, 0);  // 0 without 1 before it
    // A clear bit 7 also proves that the default settings put a card at 220h, since the floating
    // bus would read FFh.
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(io.in8(0x22E) & 0x80);
    EXPECT_EQ(rig.m().soundBlaster().resets(), 0u);
}

}  // namespace
