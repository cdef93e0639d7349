// The video BIOS's teletype output: characters into text cells, or drawn with
// the BIOS's 8x8 font into mode 13h, where the console's output goes too.
#include <gtest/gtest.h>

#include <string>

#include "pc/bios_font.h"
#include "pc_test_host.h"
#include "support/bios_text.h"

namespace {

using testing_support::biosTextRow;

void teletype(pc::Machine& m, std::string_view text, uint8_t colour) {
    for (char c : text) {
        pc::Registers r;
        r.setAh(0x0E);
        r.setAl(uint8_t(c));
        r.bx = colour;
        m.interrupt(0x10, r);
    }
}

const uint8_t* pixels(pc::Machine& m) { return m.memory().raw(pc::layout::kVgaWindow); }

TEST(Teletype, DrawsTheBiosFontInMode13h) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    m.vga().setMode(0x13);
    teletype(m, "Runtime error 100", 14);
    EXPECT_EQ(biosTextRow(pixels(m), 0), "Runtime error 100");
    // Lit pixels in the colour, the rest of each cell 0.
    const uint8_t* glyph = pc::biosGlyph8x8('R');
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(pixels(m)[y * 320 + x], (glyph[y] & (0x80 >> x)) ? 14 : 0);
    EXPECT_EQ(m.vga().cursorColumn(), 17);
    EXPECT_EQ(m.vga().cursorRow(), 0);
}

TEST(Teletype, WrapsAtFortyColumnsAndScrollsAtTheBottom) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    m.vga().setMode(0x13);
    std::string forty(40, 'x');
    teletype(m, forty + "ab\r\nc\bd", 7);  // the 41st character starts row 1
    EXPECT_EQ(biosTextRow(pixels(m), 0), forty);
    EXPECT_EQ(biosTextRow(pixels(m), 1), "ab");
    EXPECT_EQ(biosTextRow(pixels(m), 2), "d");
    // From the last row a line feed moves the picture up by one character row.
    m.vga().setCursor(0, 24);
    teletype(m, "last\n", 7);
    EXPECT_EQ(biosTextRow(pixels(m), 23), "last");
    EXPECT_EQ(biosTextRow(pixels(m), 0), "ab");
    EXPECT_EQ(biosTextRow(pixels(m), 24), "");
    EXPECT_EQ(m.vga().cursorRow(), 24);
}

TEST(Teletype, WritesCellsInTextModeKeepingTheirAttribute) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    m.memory().raw(pc::layout::kTextBuffer)[1] = 0x1E;
    teletype(m, "Hi", 0x4F);
    EXPECT_EQ(rig.trimmedRow(1), "Hi");
    EXPECT_EQ(rig.attr(1, 1), 0x1E);
    EXPECT_EQ(rig.attr(2, 1), 0x07);
}

// The console in a graphics mode writes through INT 10h, so its text (and the
// run-time error message) is on the screen the user sees.
TEST(Teletype, TheConsoleWritesThroughItInMode13h) {
    pctest::Rig rig;
    pc::Machine& m = rig.m();
    m.vga().setMode(0x13);
    int calls = 0;
    pc::FarPtr bios = m.getVector(0x10);
    auto hook = pctest::routine(m, [&](pc::Registers& r) {
        if (r.ah() == 0x0E) ++calls;
        m.farCall(bios, r);
    });
    m.setVector(0x10, hook.address());
    m.crt().textColor(12);
    m.crt().write("Go");
    EXPECT_EQ(calls, 2);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t p = pixels(m)[y * 320 + x];
            EXPECT_TRUE(p == 0 || p == 12) << "the text colour";
        }
    pc::ProgramEnd run = rig.run([&] { m.runtimeError(100, pc::FarPtr{0x0600, 0x1140}); });
    EXPECT_EQ(run.status, 100);
    EXPECT_EQ(biosTextRow(pixels(m), 0), "GoRuntime error 100 at 0600:1140.");
    EXPECT_EQ(m.vga().cursorRow(), 1);
    // Nothing went into the text buffer.
    EXPECT_EQ(rig.trimmedRow(1), "");
}

}  // namespace
