/*
 * Sends raw scan-code bytes to the emulated keyboard and checks both places a program can pick
 * them up: port 60h, read by a handler on vector 9, and the BIOS key buffer, read through INT 16h
 * or biosKeyboard(). Each test builds its own machine, so no key or lock state carries over.
 * Sending only queues bytes, so a test has to advance the virtual clock before it looks at
 * results. A handler put on vector 9 stands in for the BIOS's own, which decides whether the
 * buffer fills at all.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "pc_test_host.h"

namespace {

using pctest::stroke;
using pctest::withModifier;

TEST(KeyboardControllerTest, BytesArriveOneByOneThroughIrq1) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    std::vector<uint8_t> seen;
    auto handler = pctest::routine(m, [&](pc::Registers&) {
        // The status port has to be read before port 60h, because reading the data byte is what
        // clears bit 0.
        EXPECT_EQ(m.io().in8(0x64) & 1, 1);  // a byte waits
        seen.push_back(m.io().in8(0x60));
        EXPECT_EQ(m.io().in8(0x64) & 1, 0);
        // Bit 7 of port 61h is pulsed to acknowledge the byte, as an XT-style handler does. The
        // old value is kept and written back so that the port's other bits stay as they were.
        uint8_t b = m.io().in8(0x61);
        m.io().out8(0x61, uint8_t(b | 0x80));
        m.io().out8(0x61, b);
        // Without this end of interrupt, IRQ 1 would stay in service and hold back the bytes that
        // follow.
        m.io().out8(0x20, 0x20);
    });
    m.setVector(9, handler.address());
    m.keyboard().send(stroke(0x48, true));
    // No time has passed since the send, so the bytes are still queued.
    EXPECT_FALSE(m.keyboard().idle());
    pc::Nanoseconds start = m.clock().now();
    m.clock().advanceBy(10 * pc::kNsPerMs);
    // Both halves of a grey key's stroke carry the prefix, and the break code is the make code
    // with bit 7 set: 48h gives C8h. That makes four bytes and four interrupts.
    EXPECT_EQ(seen, (std::vector<uint8_t>{0xE0, 0x48, 0xE0, 0xC8}));
    EXPECT_TRUE(m.keyboard().idle());
    // Running the handlers adds nothing to the clock, which stops exactly at the requested time.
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
    // This read does more than check the byte: it empties the port, which lets the waiting 9Eh
    // raise the second interrupt.
    EXPECT_EQ(m.io().in8(0x60), 0x1E);
    m.clock().advanceBy(50 * pc::kNsPerMs);
    EXPECT_EQ(calls, 2);  // the break code followed once the first was read
}

// What the BIOS stores for key strokes handled by its own INT 9, as INT 16h
// gives it: AH=00h (the older keyboard's functions) or AH=10h (the enhanced
// keyboard's), the AT BIOS's codes (docs/keyboard.md). `ax` -1: nothing is stored.
struct KeyCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint8_t function;  // 00h or 10h
    // The scan code is in the high byte and the character in the low one, so 1E61h is key 1Eh
    // giving 'a'. An int leaves room for -1 outside the 16-bit codes.
    int ax;
    // Bits 10h, 20h, 40h and 80h are Scroll Lock, Num Lock, Caps Lock and Insert. The default 0
    // also demands that a released Shift, Ctrl or Alt leaves no bit behind.
    uint8_t shiftFlags = 0;  // 0040:0017 afterwards
};

// Joins strokes in typing order: stroke(0x45) + stroke(0x48) gives 45 C5 48 C8.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class BiosKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(BiosKeyTest, StoresTheBiosCode) {
    const KeyCase& c = GetParam();
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    m.keyboard().send(c.bytes);
    m.clock().advanceBy(pc::kNsPerSecond);
    pc::Registers r;
    // Each peek function is one above its read function: 01h for 00h, 11h for 10h.
    r.setAh(uint8_t(c.function + 1));  // peek
    m.interrupt(0x16, r);
    // INT 16h sets the zero flag when no key is waiting.
    if (c.ax < 0) {
        EXPECT_TRUE(r.zero()) << c.name << ": stored " << std::hex << r.ax;
    } else {
        // The test has to stop here on failure, because the read below would wait for a key that
        // never comes.
        ASSERT_FALSE(r.zero()) << c.name << ": nothing stored";
        EXPECT_EQ(r.ax, c.ax) << c.name << std::hex << ": peek " << r.ax;
        // The peek left the key's code in AX, so AH must be set again before each further call.
        r.setAh(c.function);
        m.interrupt(0x16, r);
        EXPECT_EQ(r.ax, c.ax) << c.name << std::hex << ": read " << r.ax;
        r.setAh(uint8_t(c.function + 1));
        m.interrupt(0x16, r);
        EXPECT_TRUE(r.zero()) << c.name << ": one key, one entry";
    }
    EXPECT_EQ(m.memory().read8(0x417), c.shiftFlags) << c.name;
}

constexpr uint8_t kCtrl = 0x1D, kShift = 0x2A, kAlt = 0x38, kCaps = 0x3A, kNum = 0x45, kScroll = 0x46;

// The same key appears under several states to pin down the choice between codes. Keypad 48h gives
// 4800h, Num Lock makes it 4838h ('8'), and Shift then turns it back. Repeated Caps Lock make
// codes with no break between them count as one press, so the bit ends up set. With Alt held,
// keypad 6 and 5 build 6 * 10 + 5 = 65, stored as 0041h with no scan code.
INSTANTIATE_TEST_SUITE_P(
    Keys, BiosKeyTest,
    ::testing::Values(
        KeyCase{"Esc", stroke(0x01), 0x00, 0x011B}, KeyCase{"Enter", stroke(0x1C), 0x00, 0x1C0D},
        KeyCase{"Space", stroke(0x39), 0x00, 0x3920}, KeyCase{"Backspace", stroke(0x0E), 0x00, 0x0E08},
        KeyCase{"a", stroke(0x1E), 0x00, 0x1E61}, KeyCase{"Shift a", withModifier(kShift, stroke(0x1E)), 0x00, 0x1E41},
        KeyCase{"Shift 1", withModifier(kShift, stroke(0x02)), 0x00, 0x0221},
        KeyCase{"Ctrl c", withModifier(kCtrl, stroke(0x2E)), 0x00, 0x2E03},
        KeyCase{"Alt x", withModifier(kAlt, stroke(0x2D)), 0x00, 0x2D00},
        KeyCase{"Alt 1", withModifier(kAlt, stroke(0x02)), 0x00, 0x7800},
        KeyCase{"Ctrl 2 is NUL", withModifier(kCtrl, stroke(0x03)), 0x00, 0x0300},
        KeyCase{"Ctrl 6", withModifier(kCtrl, stroke(0x07)), 0x00, 0x071E},
        KeyCase{"Ctrl minus", withModifier(kCtrl, stroke(0x0C)), 0x00, 0x0C1F},
        KeyCase{"Ctrl 1 has no code", withModifier(kCtrl, stroke(0x02)), 0x00, -1},
        KeyCase{"Ctrl Enter", withModifier(kCtrl, stroke(0x1C)), 0x00, 0x1C0A},
        KeyCase{"Ctrl Backspace", withModifier(kCtrl, stroke(0x0E)), 0x00, 0x0E7F},
        KeyCase{"Shift Tab", withModifier(kShift, stroke(0x0F)), 0x00, 0x0F00},
        KeyCase{"F1", stroke(0x3B), 0x00, 0x3B00},
        KeyCase{"Shift F1", withModifier(kShift, stroke(0x3B)), 0x00, 0x5400},
        KeyCase{"Ctrl F1", withModifier(kCtrl, stroke(0x3B)), 0x00, 0x5E00},
        KeyCase{"Alt F10", withModifier(kAlt, stroke(0x44)), 0x00, 0x7100},
        // The keypad: its own characters, cursor keys until Num Lock.
        KeyCase{"keypad minus", stroke(0x4A), 0x00, 0x4A2D}, KeyCase{"keypad plus", stroke(0x4E), 0x00, 0x4E2B},
        KeyCase{"keypad star", stroke(0x37), 0x00, 0x372A}, KeyCase{"keypad Up", stroke(0x48), 0x00, 0x4800},
        KeyCase{"Num Lock, keypad 8", stroke(kNum) + stroke(0x48), 0x00, 0x4838, 0x20},
        KeyCase{"Num Lock, Shift keypad 8", stroke(kNum) + withModifier(kShift, stroke(0x48)), 0x00, 0x4800, 0x20},
        KeyCase{"Ctrl keypad Left", withModifier(kCtrl, stroke(0x4B)), 0x00, 0x7300},
        KeyCase{"Alt keypad 6 5 is A", withModifier(kAlt, stroke(0x4D) + stroke(0x4C)), 0x00, 0x0041},
        // Lock keys store nothing and toggle their bits; twice is off again.
        KeyCase{"Caps Lock", stroke(kCaps), 0x00, -1, 0x40}, KeyCase{"Num Lock", stroke(kNum), 0x00, -1, 0x20},
        KeyCase{"Scroll Lock", stroke(kScroll), 0x00, -1, 0x10},
        KeyCase{"Caps Lock twice", stroke(kCaps) + stroke(kCaps), 0x00, -1, 0x00},
        KeyCase{"Caps Lock held down", {kCaps, kCaps, kCaps, uint8_t(kCaps | 0x80)}, 0x00, -1, 0x40},
        KeyCase{"Caps Lock, a", stroke(kCaps) + stroke(0x1E), 0x00, 0x1E41, 0x40},
        KeyCase{"Caps Lock, Shift a", stroke(kCaps) + withModifier(kShift, stroke(0x1E)), 0x00, 0x1E61, 0x40},
        KeyCase{"Caps Lock, 1", stroke(kCaps) + stroke(0x02), 0x00, 0x0231, 0x40},
        KeyCase{"Insert toggles and is stored", stroke(0x52), 0x00, 0x5200, 0x80},
        KeyCase{"Pause stores nothing", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 0x00, -1},
        // Grey keys: plain codes for the older functions, E0h for the enhanced.
        KeyCase{"grey Up", stroke(0x48, true), 0x00, 0x4800},
        KeyCase{"grey Up, AH=10h", stroke(0x48, true), 0x10, 0x48E0},
        KeyCase{"grey Down", stroke(0x50, true), 0x00, 0x5000},
        KeyCase{"grey Left, fake shift", {0xE0, 0x2A, 0xE0, 0x4B, 0xE0, 0xCB, 0xE0, 0xAA}, 0x00, 0x4B00},
        KeyCase{"Ctrl grey Home", withModifier(kCtrl, stroke(0x47, true)), 0x00, 0x7700},
        KeyCase{"Alt grey Up, AH=10h", withModifier(kAlt, stroke(0x48, true)), 0x10, 0x9800},
        KeyCase{"Alt grey Up is not the older keyboard's", withModifier(kAlt, stroke(0x48, true)), 0x00, -1},
        KeyCase{"keypad Enter", stroke(0x1C, true), 0x00, 0x1C0D},
        KeyCase{"keypad Enter, AH=10h", stroke(0x1C, true), 0x10, 0xE00D},
        KeyCase{"grey slash", stroke(0x35, true), 0x00, 0x352F},
        KeyCase{"grey slash, AH=10h", stroke(0x35, true), 0x10, 0xE02F},
        // Codes of the enhanced functions alone.
        KeyCase{"F11", stroke(0x57), 0x00, -1}, KeyCase{"F11, AH=10h", stroke(0x57), 0x10, 0x8500},
        KeyCase{"Alt [, AH=10h", withModifier(kAlt, stroke(0x1A)), 0x10, 0x1A00},
        KeyCase{"Alt [ is not the older keyboard's", withModifier(kAlt, stroke(0x1A)), 0x00, -1},
        KeyCase{"Alt Esc, AH=10h", withModifier(kAlt, stroke(0x01)), 0x10, 0x0100},
        KeyCase{"Ctrl Tab, AH=10h", withModifier(kCtrl, stroke(0x0F)), 0x10, 0x9400}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "Alt [, AH=10h" becomes
        // AltAH10h. Case names must still differ once their punctuation is gone, or registration
        // fails.
        std::string name;
        // isalnum is undefined for negative values, hence the cast to unsigned char.
        for (const char* p = info.param.name; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

TEST(BiosKeyboardTest, BufferHoldsFifteenKeysAndPeekLeavesThem) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    // The code wraps after ten keys, so the 17 strokes spell qwertyuiop and then qwertyu.
    for (int i = 0; i < 17; ++i) m.keyboard().send(stroke(uint8_t(0x10 + i % 10)));  // q w e r t y u i o p
    m.clock().advanceBy(pc::kNsPerSecond);
    pc::Registers r;
    r.ax = 0x0100;
    m.interrupt(0x16, r);
    EXPECT_FALSE(r.zero());
    EXPECT_EQ(r.ax, 0x1071);  // q, still there
    std::string typed;
    for (;;) {
        // Peeking first ends the loop on an empty buffer, where readKey would wait for input
        // instead.
        auto key = m.biosKeyboard().peekKey();
        if (!key) break;
        typed += char(m.biosKeyboard().readKey() & 0xFF);
    }
    // The ring has 16 words but one stays free, so that a full buffer can be told from an empty
    // one.
    EXPECT_EQ(typed, "qwertyuiopqwert");  // the last two were lost
    // The words at 0040:001A and 0040:001C are the buffer's head and tail; equal means empty.
    EXPECT_EQ(m.memory().read16(0x41A), m.memory().read16(0x41C));
}

TEST(BiosKeyboardTest, CtrlBreakEmptiesTheBufferAndCallsInt1B) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    int breaks = 0;
    auto handler = pctest::routine(m, [&](pc::Registers&) { ++breaks; });
    m.setVector(0x1B, handler.address());
    // This key is stored first so that the break has something to throw away.
    m.keyboard().send(stroke(0x1E));
    m.keyboard().send(pctest::ctrlBreak());
    m.clock().advanceBy(pc::kNsPerSecond);
    EXPECT_EQ(breaks, 1);
    // Bit 7 of 0040:0071 records that a break was pressed.
    EXPECT_EQ(m.memory().read8(0x471) & 0x80, 0x80);
    EXPECT_EQ(m.biosKeyboard().readKey(), 0x0000);  // only the zero word is left
    EXPECT_FALSE(m.biosKeyboard().peekKey());
    // Ctrl with Scroll Lock is Break on the older keyboard.
    m.keyboard().send(withModifier(0x1D, stroke(0x46)));
    // Here 46h comes without the E0h prefix, and Ctrl alone makes it a break.
    m.clock().advanceBy(pc::kNsPerSecond);
    EXPECT_EQ(breaks, 2);
}

TEST(BiosKeyboardTest, AProgramsOwnHandlerTakesTheKeysInstead) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    // The BIOS's vector is saved before it is replaced, so that it can be put back below.
    pc::FarPtr bios = m.getVector(9);
    std::vector<uint8_t> codes;
    auto own = pctest::routine(m, [&](pc::Registers&) {
        // The handler takes the byte and never passes control on to the BIOS, so nothing reaches
        // the key buffer.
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
    // With the old vector back, the same stroke is stored again: scan code 39h and a space, 20h.
    EXPECT_EQ(m.biosKeyboard().peekKey(), 0x3920);
}

}  // namespace
