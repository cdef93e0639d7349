/*
 * Drives the emulated text screen, keyboard and delay of a `pc::Crt` as a program would, then
 * reads the outcome back from the screen cells, the cursor and the clock. Each case starts with a
 * machine of its own from the fixture's rig. Keys are normally queued at the host and fetched when
 * a read waits for one; calls that end the program go through `rig_.run`, which returns the exit
 * status so the screen can still be examined.
 */
#include <gtest/gtest.h>

#include "pc_test_host.h"

namespace {

using pctest::stroke;

class CrtTest : public ::testing::Test {
protected:
    pc::Crt& crt() { return rig_.m().crt(); }
    // Adds one stroke's bytes to the host's queue, in the order the program will get them. Nothing
    // reaches the keyboard until a read asks for it.
    void type(std::vector<uint8_t> bytes) { rig_.host().keys.push_back(std::move(bytes)); }

    pctest::Rig rig_;
};

TEST_F(CrtTest, ColoursMakeTheAttribute) {
    struct Case {
        uint8_t fg, bg, attr;
    };
    // The background keeps its low three bits, so 9 counts as 1 and gives 0x1F. Foreground bit 4
    // or bit 7 becomes the blink bit: 20 is 16 + 4 and gives 0x80 + 4 = 0x84.
    for (Case c : {Case{14, 1, 0x1E}, Case{7, 0, 0x07}, Case{15, 9, 0x1F}, Case{4 + 128, 2, 0xA4}, Case{20, 0, 0x84}}) {
        crt().textColor(c.fg);
        crt().textBackground(c.bg);
        EXPECT_EQ(crt().textAttr(), c.attr) << int(c.fg) << "/" << int(c.bg);
    }
    crt().textColor(14);
    crt().textBackground(1);
    crt().clrScr();
    // Nothing was written to this cell: clearing fills with the current attribute, so the colours
    // must be set before `clrScr`.
    EXPECT_EQ(rig_.attr(80, 25), 0x1E);
    crt().write("Hi");
    EXPECT_EQ(rig_.row(1).substr(0, 3), "Hi ");
    EXPECT_EQ(rig_.attr(1, 1), 0x1E);
}

TEST_F(CrtTest, CursorIsPlacedFromOne) {
    crt().clrScr();
    EXPECT_EQ(crt().whereX(), 1);
    EXPECT_EQ(crt().whereY(), 1);
    crt().gotoXY(80, 25);
    EXPECT_EQ(crt().whereX(), 80);
    EXPECT_EQ(crt().whereY(), 25);
    EXPECT_EQ(rig_.m().vga().cursorColumn(), 79);  // the BIOS counts from 0
    // Each pair has one coordinate just out of range. Both are checked afterwards, since clamping
    // (1, 26) to row 25 would still have moved the column to 1.
    for (auto [x, y] : {std::pair{0, 1}, std::pair{81, 1}, std::pair{1, 0}, std::pair{1, 26}}) {
        crt().gotoXY(x, y);  // outside the screen: ignored
        EXPECT_EQ(crt().whereX(), 80);
        EXPECT_EQ(crt().whereY(), 25);
    }
    crt().gotoXY(10, 3);
    crt().writeNumber(0);
    crt().write(" ");
    crt().writeNumber(4294967295u);
    // The 0 stands in column 10, the blank in 11 and the ten digits in 12 to 21, which leaves the
    // cursor at 22.
    EXPECT_EQ(rig_.trimmedRow(3), "         0 4294967295");
    EXPECT_EQ(crt().whereX(), 22);
}

TEST_F(CrtTest, TextWrapsAndScrollsAtTheBottom) {
    crt().clrScr();
    crt().write("top");
    crt().gotoXY(1, 2);
    crt().write("second");
    crt().gotoXY(79, 24);
    crt().write("abc");  // 79, 80, then column 1 of row 25
    EXPECT_EQ(rig_.row(24).substr(78), "ab");
    EXPECT_EQ(rig_.trimmedRow(25), "c");
    crt().textBackground(1);
    crt().writeLn("");  // the line end at the bottom row scrolls
    EXPECT_EQ(rig_.trimmedRow(1), "second");
    EXPECT_EQ(rig_.trimmedRow(24), "c");
    EXPECT_EQ(rig_.trimmedRow(25), "");
    EXPECT_EQ(rig_.attr(40, 25), 0x17);  // the new row in the current colours
    EXPECT_EQ(crt().whereY(), 25);
    EXPECT_EQ(crt().whereX(), 1);
}

TEST_F(CrtTest, ControlCharacters) {
    crt().clrScr();
    crt().write("abc\bX");  // backspace moves back without erasing
    EXPECT_EQ(rig_.trimmedRow(1), "abX");
    crt().write("\rZ");
    EXPECT_EQ(rig_.trimmedRow(1), "ZbX");
    crt().write("\nY");  // line feed keeps the column
    EXPECT_EQ(rig_.trimmedRow(2), " Y");
    crt().writeChar(7);
    crt().write("\a\a");
    EXPECT_EQ(crt().bellCount(), 3u);
    EXPECT_EQ(rig_.trimmedRow(2), " Y");
    EXPECT_EQ(crt().whereX(), 3);
}

TEST_F(CrtTest, InsertLineMovesTheRowsBelowDown) {
    crt().clrScr();
    for (int r = 1; r <= 25; ++r) {
        crt().gotoXY(1, r);
        crt().writeNumber(uint32_t(r));
    }
    // Column 5 shows that the whole row moves, not just the part right of the cursor.
    crt().gotoXY(5, 3);
    crt().textBackground(4);
    crt().insLine();
    EXPECT_EQ(rig_.trimmedRow(2), "2");
    EXPECT_EQ(rig_.trimmedRow(3), "");
    EXPECT_EQ(rig_.attr(1, 3) & 0x70, 0x40);
    EXPECT_EQ(rig_.trimmedRow(4), "3");
    EXPECT_EQ(rig_.trimmedRow(25), "24");  // the old bottom row is lost
    EXPECT_EQ(crt().whereX(), 5);
    EXPECT_EQ(crt().whereY(), 3);
}

TEST_F(CrtTest, ReadKeyGivesExtendedKeysAsZeroThenTheScanCode) {
    type(stroke(0x48, true));
    type(stroke(0x1E));
    // Both strokes wait at the host, and queued keys do not count as pressed before a read fetches
    // them.
    EXPECT_FALSE(crt().keyPressed());
    EXPECT_EQ(crt().readKey(), 0);
    EXPECT_TRUE(crt().keyPressed());  // the scan code is still to come
    EXPECT_EQ(crt().readKey(), 0x48);
    EXPECT_EQ(crt().readKey(), 'a');
}

TEST_F(CrtTest, ReadLineEchoesAndEditsWithBackspace) {
    crt().clrScr();
    crt().textColor(14);
    // The third backspace meets an empty line and must do nothing, neither to the result nor to
    // the screen.
    for (uint8_t code : {0x1E, 0x30, 0x0E, 0x0E, 0x0E, 0x2E, 0x20}) type(stroke(code));  // a b BS BS BS c d
    type(stroke(0x4B, true));                                                            // Left: not an edit
    type(stroke(0x12));                                                                  // e
    type(stroke(0x1C));
    EXPECT_EQ(crt().readLn(), "cde");
    EXPECT_EQ(rig_.trimmedRow(1), "cde");
    EXPECT_EQ(rig_.attr(1, 1), 0x0E);
    EXPECT_EQ(crt().whereY(), 2);
    EXPECT_EQ(crt().whereX(), 1);
}

TEST_F(CrtTest, DelayMovesEmulatedTime) {
    pc::Nanoseconds before = rig_.m().clock().now();
    crt().delay(10);
    EXPECT_EQ(rig_.m().clock().now() - before, 10 * pc::kNsPerMs);
}

TEST_F(CrtTest, CtrlBreakAtAKeyReadEndsTheProgram) {
    crt().clrScr();
    crt().write("Speed: ");
    type(pctest::ctrlBreak());
    auto end = rig_.run([&] { crt().readLn(); });
    EXPECT_EQ(end.status, 255);
    EXPECT_EQ(rig_.trimmedRow(1), "Speed: ^C");
    EXPECT_EQ(crt().whereY(), 2);
    EXPECT_EQ(crt().whereX(), 1);
}

TEST_F(CrtTest, CtrlBreakDuringADelayEndsItAtTheNextWrite) {
    crt().clrScr();
    // Goes straight to the keyboard, because no key read follows that would fetch it from the
    // host's queue.
    rig_.m().keyboard().send(pctest::ctrlBreak());
    crt().delay(100);
    EXPECT_TRUE(crt().breakPending());
    int exitProcs = 0;
    rig_.m().addExitProc([&] { ++exitProcs; });
    // The pending break acts before any of the text is shown, so the row holds ^C alone.
    auto end = rig_.run([&] { crt().write("never"); });
    EXPECT_EQ(end.status, 255);
    EXPECT_EQ(exitProcs, 1);
    EXPECT_EQ(rig_.trimmedRow(1), "^C");
}

TEST_F(CrtTest, NoKeysLeftEndsTheWait) {
    // With an empty queue the wait ends the program with a status of its own instead of blocking
    // for ever.
    auto end = rig_.run([&] { crt().readKey(); });
    EXPECT_EQ(end.status, pc::exitStatus::kNoInput);
}

}  // namespace
