// PNG files read back, by libpng's own reader, as the pixels that were written:
// as a palette image up to 256 colours, as RGB beyond.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/common/png_write.h"

namespace {

std::vector<uint8_t> readRgb(const std::string& path, int& width, int& height, bool& palette) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
    palette = img.format & PNG_FORMAT_FLAG_COLORMAP;
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) return {};
    width = int(img.width);
    height = int(img.height);
    return rgb;
}

TEST(PngWrite, ReadsBackAsWritten) {
    std::string path =
        (std::filesystem::temp_directory_path() / ("lumorix-png-" + std::to_string(::getpid()) + ".png")).string();
    struct Case {
        const char* what;
        int width, height, colours;
        bool palette;
    };
    const Case cases[] = {{"one colour", 3, 2, 1, true},
                          {"256 colours", 320, 200, 256, true},
                          {"257 colours", 720, 400, 257, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> rgb(size_t(c.width) * c.height * 3);
        for (size_t i = 0; i < rgb.size() / 3; ++i) {
            uint32_t k = uint32_t((i * 7919) % c.colours);
            rgb[i * 3] = uint8_t(k), rgb[i * 3 + 1] = uint8_t(k >> 8), rgb[i * 3 + 2] = uint8_t(k * 37);
        }
        ASSERT_TRUE(host::writePng(path, c.width, c.height, rgb));
        int w = 0, h = 0;
        bool palette = false;
        EXPECT_EQ(readRgb(path, w, h, palette), rgb);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(palette, c.palette);
    }
    EXPECT_FALSE(host::writePng(path, 2, 2, std::vector<uint8_t>(11)));  // too few bytes for the size
    std::filesystem::remove(path);
    EXPECT_FALSE(host::writePng("/nonexistent/folder/x.png", 1, 1, std::vector<uint8_t>(3)));
}

}  // namespace
