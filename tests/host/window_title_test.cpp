// What the window writes on its title and over its picture.
#include <gtest/gtest.h>

#include <tuple>

#include "host/window/help_overlay.h"

namespace {

TEST(WindowTitle, SaysTheChapterAndTheTime) {
    constexpr pc::Nanoseconds s = pc::kNsPerSecond;
    struct Case {
        host::RunPosition p;
        const char* extra;
        const char* want;
    };
    const Case cases[] = {
        {{2, 10, 83 * s + s / 2, 311 * s}, "", "Lumorix - scene 2 of 8 - 1:23 / 5:11"},
        {{0, 10, 4 * s, 311 * s}, "", "Lumorix - opening - 0:04 / 5:11"},
        {{9, 10, 290 * s, 311 * s}, " - 8x", "Lumorix - credits - 4:50 / 5:11 - 8x"},
        // Before the opening: no time.
        {{std::nullopt, 10, 0, 311 * s}, "", "Lumorix"},
        {{std::nullopt, 0, 0, std::nullopt}, " (paused: press a key)", "Lumorix (paused: press a key)"},
        {{3, 0, 3700 * s, std::nullopt}, " - muted", "Lumorix - scene 3 - 1:01:40 - muted"},
        // The run has found more chapters than the survey did: named by number.
        {{10, 10, 300 * s, std::nullopt}, "", "Lumorix - scene 10 - 5:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::windowTitle(c.p, c.extra), c.want);
}

TEST(HelpOverlay, WritesOverThePictureAtTextResolution) {
    for (auto [w, h, outW, outH] : {std::tuple{320, 200, 640, 400}, {720, 400, 720, 400}}) {
        host::ScreenImage picture;
        picture.width = w;
        picture.height = h;
        picture.rgb.assign(size_t(w) * h * 3, 200);
        host::ScreenImage shown = host::withHelp(picture);
        ASSERT_EQ(shown.width, outW);
        ASSERT_EQ(shown.height, outH);
        // The corners keep the picture; the middle is darkened, with text on it.
        EXPECT_EQ(shown.rgb[0], 200);
        EXPECT_EQ(shown.rgb.back(), 200);
        size_t dark = 0, bright = 0;
        for (int y = outH / 4; y < outH * 3 / 4; ++y) {
            uint8_t v = shown.rgb[(size_t(y) * outW + size_t(outW / 2)) * 3];
            dark += v == 40;
            bright += v > 200;
        }
        EXPECT_GT(dark, size_t(outH / 4));
        EXPECT_GT(bright, 0u);
    }
}

}  // namespace
