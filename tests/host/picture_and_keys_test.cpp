// What the window and the page share: the picture's 4:3 place in an output and
// the host keyboard's keys as set-1 codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/common/key_translator.h"
#include "host/common/picture_rect.h"

namespace {

// ---- Geometry ----

struct RectCase {
    int outW, outH, srcW, srcH;
    bool integer;
    host::PictureRect want;
};

TEST(PictureRect, KeepsFourToThreeLetterboxedAndCentred) {
    const RectCase cases[] = {
        // Smooth: the largest 4:3 rectangle, for both modes alike.
        {960, 720, 320, 200, false, {0, 0, 960, 720}},
        {960, 720, 720, 400, false, {0, 0, 960, 720}},
        {1920, 1080, 320, 200, false, {240, 0, 1440, 1080}},  // pillarbox
        {800, 1000, 720, 400, false, {0, 200, 800, 600}},     // letterbox
        {1001, 750, 320, 200, false, {0, 0, 1000, 750}},
        // Integer: whole factors across and down, shape within 15% of 4:3.
        {1920, 1200, 320, 200, true, {160, 0, 1600, 1200}},   // 5 x 6: exactly 4:3
        {1920, 1080, 320, 200, true, {320, 40, 1280, 1000}},  // 4 x 5
        {640, 480, 320, 200, true, {0, 40, 640, 400}},        // nothing near 4:3 fits: 2 x 2
        {1024, 800, 320, 200, true, {32, 0, 960, 800}},       // 3 x 4
        {2160, 1600, 720, 400, true, {0, 0, 2160, 1600}},     // 3 x 4
        {1920, 1080, 720, 400, true, {240, 140, 1440, 800}},  // nothing near 4:3 fits: 2 x 2
        {300, 150, 320, 200, true, {-10, -25, 320, 200}},     // smaller than 1 x 1: cut
    };
    for (const auto& c : cases) {
        auto r = host::pictureRect(c.outW, c.outH, c.srcW, c.srcH, c.integer);
        EXPECT_EQ(r.x, c.want.x) << c.outW << "x" << c.outH << " from " << c.srcW << "x" << c.srcH;
        EXPECT_EQ(r.y, c.want.y) << c.outW << "x" << c.outH << " from " << c.srcW << "x" << c.srcH;
        EXPECT_EQ(r.w, c.want.w) << c.outW << "x" << c.outH << " from " << c.srcW << "x" << c.srcH;
        EXPECT_EQ(r.h, c.want.h) << c.outW << "x" << c.outH << " from " << c.srcW << "x" << c.srcH;
    }
}

// ---- Keys ----

// USB HID usages of the keys used here.
constexpr int kA = 4, kQ = 20, kPause = 72, kRight = 79;

TEST(KeyTranslator, ReleasesWhatItPressed) {
    host::KeyTranslator keys;
    EXPECT_TRUE(keys.release(kA).empty());           // never pressed
    EXPECT_TRUE(keys.press(kPause, false).empty());  // the window's own key
    EXPECT_EQ(keys.press(kQ, kA, false), std::vector<uint8_t>{0x1E});
    EXPECT_TRUE(keys.press(kQ, kA, false).empty());  // a second down without repeat
    EXPECT_EQ(keys.press(kRight, false), (std::vector<uint8_t>{0xE0, 0x4D}));
    EXPECT_EQ(keys.releaseAll(), (std::vector<uint8_t>{0x9E, 0xE0, 0xCD}));
    EXPECT_TRUE(keys.releaseAll().empty());
}

}  // namespace
