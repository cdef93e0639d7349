// What captures and the window show: the frame as an RGB image.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "pc/ports_and_modes.h"
#include "support/frame_buffers.h"
#include "host/common/screen_image.h"

namespace {

struct Frame : testing_support::FrameBuffers {
    Frame() : FrameBuffers(0, 0, 0) {}
    pc::FrameView view(uint8_t mode) const {
        pc::FrameView f = FrameBuffers::view(mode);
        f.cursorVisible = false;
        return f;
    }
};

std::array<uint8_t, 3> at(const host::ScreenImage& img, int x, int y) {
    size_t i = (size_t(y) * img.width + x) * 3;
    return {img.rgb[i], img.rgb[i + 1], img.rgb[i + 2]};
}

TEST(ScreenImage, Mode13hPixelsThroughTheDac) {
    Frame fr;
    fr.setDac(200, 63, 32, 0);
    fr.pixels[199 * 320 + 319] = 200;
    host::ScreenImage img = host::screenImage(fr.view(pc::videoMode::kGraphics));
    ASSERT_EQ(img.width, 320);
    ASSERT_EQ(img.height, 200);
    EXPECT_EQ(at(img, 319, 199), (std::array<uint8_t, 3>{255, 129, 0}));
    EXPECT_EQ(at(img, 318, 199), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST(ScreenImage, TextCellsColoursAndCursor) {
    Frame fr;
    fr.setDac(1, 0, 0, 42);     // attribute colour 1
    fr.setDac(20, 42, 21, 0);   // colour 6 is DAC entry 20
    fr.setDac(63, 63, 63, 63);  // colour 15 is entry 63
    auto cell = [&](int col, int row, uint8_t ch, uint8_t attr) {
        fr.text[(row * 80 + col) * 2] = ch;
        fr.text[(row * 80 + col) * 2 + 1] = attr;
    };
    cell(0, 0, 0xDB, 0x1F);    // full block, white on blue; C0h-DFh fill the ninth column
    cell(1, 0, 0xDB, 0x06);    // brown: entry 20
    cell(2, 0, 0xC4, 0x0F);    // horizontal line: the ninth column goes on
    cell(3, 0, 0xB3, 0x0F);    // vertical line: the ninth column stays blank
    cell(4, 0, 0xB2, 0x1F);    // dark shade, its eighth column lit on row 1
    cell(79, 24, 0xDB, 0x9F);  // blinking
    host::ScreenImage img = host::screenImage(fr.view(pc::videoMode::kText));
    ASSERT_EQ(img.width, 720);
    ASSERT_EQ(img.height, 400);
    const std::array<uint8_t, 3> white{255, 255, 255}, blue{0, 0, 170}, brown{170, 85, 0}, black{0, 0, 0};
    EXPECT_EQ(at(img, 0, 0), white);
    EXPECT_EQ(at(img, 8, 0), white);
    EXPECT_EQ(at(img, 36 + 7, 1), white);
    EXPECT_EQ(at(img, 36 + 8, 1), blue);
    EXPECT_EQ(at(img, 9, 15), brown);
    EXPECT_EQ(at(img, 18 + 8, 7), white);  // row 7 is the line of C4h
    EXPECT_EQ(at(img, 27 + 8, 7), black);
    EXPECT_EQ(at(img, 711, 399), white);
    EXPECT_EQ(at(host::screenImage(fr.view(pc::videoMode::kText), false), 711, 399),
              blue);  // blink phase off: background

    pc::FrameView withCursor = fr.view(pc::videoMode::kText);
    withCursor.cursorVisible = true;
    withCursor.cursorColumn = 5, withCursor.cursorRow = 2;
    withCursor.cursorStart = 14, withCursor.cursorEnd = 15;
    fr.text[(2 * 80 + 5) * 2 + 1] = 0x07;
    fr.setDac(7, 42, 42, 42);
    img = host::screenImage(withCursor);
    EXPECT_EQ(at(img, 45, 32 + 14), (std::array<uint8_t, 3>{170, 170, 170}));
    EXPECT_EQ(at(img, 45, 32 + 13), black);
    EXPECT_EQ(at(host::screenImage(withCursor, false), 45, 32 + 14), black);
}

}  // namespace
