// PNG files read back, by libpng's own reader, as the pixels that were written:
// as a palette image up to 256 colours, as RGB beyond.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/common/png_write.h"
#include "host/common/screen_image.h"
#include "pc/ports_and_modes.h"
#include "support/frame_buffers.h"

namespace {

// Checks PNG output in two ways. The first test writes generated RGB buffers and decodes them with
// libpng, comparing pixels, size and whether the file holds a colour map. The second renders one
// set of VGA buffers along two paths, RGB image and DAC indices, and compares the resulting files
// as raw bytes. The helpers report failure as an empty result, so a failed read shows up as a
// mismatch or as an empty reference file.
std::vector<uint8_t> readRgb(const std::string& path, int& width, int& height, bool& palette) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
    // Read before the next assignment replaces the file's own format with the one wanted for
    // decoding; the buffer size then follows from that new format.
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
    const Case cases[] = {
        {"one colour", 3, 2, 1, true}, {"256 colours", 320, 200, 256, true}, {"257 colours", 720, 400, 257, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> rgb(size_t(c.width) * c.height * 3);
        for (size_t i = 0; i < rgb.size() / 3; ++i) {
            // 7919 is prime and shares no factor with 256 or 257, so the larger cases use every k
            // below the colour count. With 257, k = 256 gives (0, 1, 0), distinct from k = 0 at
            // (0, 0, 0).
            uint32_t k = uint32_t((i * 7919) % c.colours);
            rgb[i * 3] = uint8_t(k), rgb[i * 3 + 1] = uint8_t(k >> 8), rgb[i * 3 + 2] = uint8_t(k * 37);
        }
        // The cases share one path, so a failed write must stop here or the previous case's file
        // would be read.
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
    // Three bytes are right for one pixel, leaving the missing folder as the cause of failure.
    EXPECT_FALSE(host::writePng("/nonexistent/folder/x.png", 1, 1, std::vector<uint8_t>(3)));
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Captures are written from the DAC indices; the files are those the RGB image
// gives, byte for byte: the same palette, in the same order, entries of one
// colour merged.
TEST(PngWrite, TheDisplayFromItsIndicesIsTheFileItsRgbImageGives) {
    std::string base =
        (std::filesystem::temp_directory_path() / ("lumorix-png-" + std::to_string(::getpid()))).string();
    testing_support::FrameBuffers fr(0, 0, 0);
    // Components stay within the DAC's 0 to 63, and e % 64 with e / 4 makes each entry unique
    // until the lines below add duplicates.
    for (int e = 0; e < 256; ++e) fr.setDac(e, uint8_t(e % 64), uint8_t((e * 7) % 64), uint8_t(e / 4));
    fr.setDac(17, 1, 7, 0);  // the colour of entry 1 again
    fr.setDac(200, 63, 63, 63);
    fr.setDac(201, 63, 63, 63);
    for (size_t i = 0; i < fr.pixels.size(); ++i) fr.pixels[i] = uint8_t(255 - (i * 31 / 97) % 256);
    // Entry 17 now appears before entry 1, its twin in colour, so merging is tested with the
    // higher index met first.
    fr.pixels[5] = 17, fr.pixels[70] = 1, fr.pixels[63999] = 200, fr.pixels[63998] = 201;
    for (size_t i = 0; i < fr.text.size(); i += 2) fr.text[i] = uint8_t(i / 2), fr.text[i + 1] = uint8_t(i * 13);
    for (uint8_t mode : {uint8_t(pc::videoMode::kGraphics), uint8_t(pc::videoMode::kText)}) {
        SCOPED_TRACE(int(mode));
        pc::FrameView f = fr.view(mode);
        host::ScreenImage rgb = host::screenImage(f);
        ASSERT_TRUE(host::writePng(base + "-rgb.png", rgb.width, rgb.height, rgb.rgb));
        std::string error;
        ASSERT_TRUE(host::writePng(base + "-indices.png", host::indexedScreen(f), error)) << error;
        std::string want = fileBytes(base + "-rgb.png");
        // Two unreadable files would both give empty strings and compare equal.
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(fileBytes(base + "-indices.png"), want);
    }
    std::filesystem::remove(base + "-rgb.png");
    std::filesystem::remove(base + "-indices.png");
}

}  // namespace
