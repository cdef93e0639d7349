#include <gtest/gtest.h>

#include "pc_test_host.h"

namespace {

using pctest::stroke;
using pctest::withModifier;

TEST(KeyboardControllerTest, BytesArriveOneByOneThroughIrq1) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    std::vector<uint8_t> seen;
    auto handler = pctest::routine(m, [&](pc::Registers&) {
        EXPECT_EQ(m.io().in8(0x64) & 1, 1);  // a byte waits
        seen.push_back(m.io().in8(0x60));
        EXPECT_EQ(m.io().in8(0x64) & 1, 0);
        uint8_t b = m.io().in8(0x61);
        m.io().out8(0x61, uint8_t(b | 0x80));
        m.io().out8(0x61, b);
        m.io().out8(0x20, 0x20);
    });
    m.setVector(9, handler.address());
    m.keyboard().send(stroke(0x48, true));
    EXPECT_FALSE(m.keyboard().idle());
    pc::Nanoseconds start = m.clock().now();
    m.clock().advanceBy(10 * pc::kNsPerMs);
    EXPECT_EQ(seen, (std::vector<uint8_t>{0xE0, 0x48, 0xE0, 0xC8}));
    EXPECT_TRUE(m.keyboard().idle());
    EXPECT_EQ(m.clock().now() - start, 10 * pc::kNsPerMs);
}

TEST(KeyboardControllerTest, AByteNobodyReadsHoldsTheRest) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    int calls = 0;
    auto deaf = pctest::routine(m, [&](pc::Registers&) {
        ++calls;
        m.io().out8(0x20, 0x20);  // ends the interrupt but never reads port 60h
    });
    m.setVector(9, deaf.address());
    m.keyboard().send(stroke(0x1E));
    m.clock().advanceBy(50 * pc::kNsPerMs);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m.io().in8(0x60), 0x1E);
    m.clock().advanceBy(50 * pc::kNsPerMs);
    EXPECT_EQ(calls, 2);  // the break code followed once the first was read
}

// What INT 16h AH=00h returns for key strokes handled by the BIOS's own INT 9.
struct KeyCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint16_t ax;
};

class BiosKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(BiosKeyTest, ReadKeyGivesScanCodeAndAscii) {
    pctest::Rig rig;
    rig.host().keys.push_back(GetParam().bytes);
    pc::Registers r;
    r.ax = 0x0000;
    rig.m().interrupt(0x16, r);
    EXPECT_EQ(r.ax, GetParam().ax) << GetParam().name;
    rig.m().clock().advanceBy(20 * pc::kNsPerMs);  // let the break codes arrive
    r.ax = 0x0100;
    rig.m().interrupt(0x16, r);
    EXPECT_TRUE(r.zero()) << GetParam().name << ": one key, one entry";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BiosKeyTest,
    ::testing::Values(KeyCase{"Esc", stroke(0x01), 0x011B}, KeyCase{"Enter", stroke(0x1C), 0x1C0D},
                      KeyCase{"Space", stroke(0x39), 0x3920}, KeyCase{"Backspace", stroke(0x0E), 0x0E08},
                      KeyCase{"a", stroke(0x1E), 0x1E61}, KeyCase{"Shift a", withModifier(0x2A, stroke(0x1E)), 0x1E41},
                      KeyCase{"Shift 1", withModifier(0x2A, stroke(0x02)), 0x0221},
                      KeyCase{"Ctrl c", withModifier(0x1D, stroke(0x2E)), 0x2E03},
                      KeyCase{"Alt x", withModifier(0x38, stroke(0x2D)), 0x2D00},
                      KeyCase{"keypad Up", stroke(0x48), 0x4800}, KeyCase{"grey Up", stroke(0x48, true), 0x4800},
                      KeyCase{"grey Down", stroke(0x50, true), 0x5000},
                      KeyCase{"grey Left, fake shift", {0xE0, 0x2A, 0xE0, 0x4B, 0xE0, 0xCB, 0xE0, 0xAA}, 0x4B00},
                      KeyCase{"keypad Enter", stroke(0x1C, true), 0x1C0D}, KeyCase{"F1", stroke(0x3B), 0x3B00}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(BiosKeyboardTest, BufferHoldsFifteenKeysAndPeekLeavesThem) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    for (int i = 0; i < 17; ++i) m.keyboard().send(stroke(uint8_t(0x10 + i % 10)));  // q w e r t y u i o p
    m.clock().advanceBy(pc::kNsPerSecond);
    pc::Registers r;
    r.ax = 0x0100;
    m.interrupt(0x16, r);
    EXPECT_FALSE(r.zero());
    EXPECT_EQ(r.ax, 0x1071);  // q, still there
    std::string typed;
    for (;;) {
        auto key = m.biosKeyboard().peekKey();
        if (!key) break;
        typed += char(m.biosKeyboard().readKey() & 0xFF);
    }
    EXPECT_EQ(typed, "qwertyuiopqwert");  // the last two were lost
    EXPECT_EQ(m.memory().read16(0x41A), m.memory().read16(0x41C));
}

TEST(BiosKeyboardTest, CtrlBreakEmptiesTheBufferAndCallsInt1B) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    int breaks = 0;
    auto handler = pctest::routine(m, [&](pc::Registers&) { ++breaks; });
    m.setVector(0x1B, handler.address());
    m.keyboard().send(stroke(0x1E));
    m.keyboard().send(pctest::ctrlBreak());
    m.clock().advanceBy(pc::kNsPerSecond);
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(m.memory().read8(0x471) & 0x80, 0x80);
    EXPECT_EQ(m.biosKeyboard().readKey(), 0x0000);  // only the zero word is left
    EXPECT_FALSE(m.biosKeyboard().peekKey());
    // Ctrl with Scroll Lock is Break on the older keyboard.
    m.keyboard().send(withModifier(0x1D, stroke(0x46)));
    m.clock().advanceBy(pc::kNsPerSecond);
    EXPECT_EQ(breaks, 2);
}

TEST(BiosKeyboardTest, AProgramsOwnHandlerTakesTheKeysInstead) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    pc::FarPtr bios = m.getVector(9);
    std::vector<uint8_t> codes;
    auto own = pctest::routine(m, [&](pc::Registers&) {
        codes.push_back(m.io().in8(0x60));
        uint8_t b = m.io().in8(0x61);
        m.io().out8(0x61, uint8_t(b | 0x80));
        m.io().out8(0x61, b);
        m.io().out8(0x20, 0x20);
    });
    m.setVector(9, own.address());
    m.keyboard().send(stroke(0x39));
    m.clock().advanceBy(pc::kNsPerSecond);
    EXPECT_EQ(codes, (std::vector<uint8_t>{0x39, 0xB9}));
    EXPECT_FALSE(m.biosKeyboard().peekKey());
    m.setVector(9, bios);
    m.keyboard().send(stroke(0x39));
    m.clock().advanceBy(pc::kNsPerSecond);
    EXPECT_EQ(m.biosKeyboard().peekKey(), 0x3920);
}

}  // namespace
