#include <gtest/gtest.h>

#include "pc_test_host.h"

namespace {

// Handlers on IRQ 3, 5 and 7 that log their line and, when told to, end their
// interrupt through port 20h.
class PicTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (uint8_t irq : {3, 5, 7}) {
            handles_.push_back(pctest::routine(m(), [this, irq](pc::Registers&) {
                log += char('0' + irq);
                EXPECT_FALSE(m().cpu().interruptsEnabled());  // handlers run with interrupts off
                if (sendEoi) m().io().out8(0x20, 0x20);
            }));
            m().setVector(uint8_t(8 + irq), handles_.back().address());
        }
    }
    pc::Machine& m() { return rig_.m(); }

    std::string log;
    bool sendEoi = true;

private:
    pctest::Rig rig_;
    std::vector<pc::Traps::Handle> handles_;
};

TEST_F(PicTest, AnIrqRunsItsVectorAtOnce) {
    m().pic().raise(5);
    EXPECT_EQ(log, "5");
    EXPECT_EQ(m().pic().inService(), 0);
    EXPECT_TRUE(m().cpu().interruptsEnabled());
}

TEST_F(PicTest, HeldWhileInterruptsAreDisabledThenDeliveredInPriorityOrder) {
    m().cpu().cli();
    m().pic().raise(7);
    m().pic().raise(3);
    m().pic().raise(5);
    EXPECT_EQ(log, "");
    EXPECT_EQ(m().pic().requested(), 0xA8);
    m().cpu().sti();
    EXPECT_EQ(log, "357");
    // POPF enabling interrupts delivers too.
    m().cpu().cli();
    m().pic().raise(3);
    m().cpu().writeFlags(uint16_t(m().cpu().readFlags() | pc::Cpu::kInterruptFlag));
    EXPECT_EQ(log, "3573");
}

TEST_F(PicTest, WithoutEndOfInterruptTheLineAndLowerOnesWait) {
    sendEoi = false;
    m().pic().raise(5);
    m().pic().raise(5);
    m().pic().raise(7);
    EXPECT_EQ(log, "5");
    m().pic().raise(3);  // higher priority still gets through
    EXPECT_EQ(log, "53");
    // OCW3 selects the in-service register for reads of port 20h.
    m().io().out8(0x20, 0x0B);
    EXPECT_EQ(m().io().in8(0x20), 0x28);
    m().io().out8(0x20, 0x0A);
    EXPECT_EQ(m().io().in8(0x20), 0xA0);
    // A non-specific EOI ends the highest-priority one in service (IRQ 3), the
    // next one IRQ 5's, which lets the held request of IRQ 5 through (the two
    // raises while it was held are one request).
    m().io().out8(0x20, 0x20);
    EXPECT_EQ(log, "53");
    m().io().out8(0x20, 0x20);
    EXPECT_EQ(log, "535");
    m().io().out8(0x20, 0x65);  // specific EOI for IRQ 5
    EXPECT_EQ(log, "5357");
}

TEST_F(PicTest, MaskedLinesWaitForTheMask) {
    m().io().out8(0x21, 0x20);  // mask IRQ 5
    m().pic().raise(5);
    m().pic().raise(7);
    EXPECT_EQ(log, "7");
    EXPECT_EQ(m().io().in8(0x21), 0x20);
    m().io().out8(0x21, 0x00);
    EXPECT_EQ(log, "75");
}

}  // namespace
