// The picture decoder against pictures written by another program that uses the
// same run-length coding: a 256-colour PCX file written by ImageMagick. With one
// plane of 8 bits and an even width of 320, its image data is a stream of 200
// rows of 320 pixels, which the show decodes once it is put into a picture chunk;
// ImageMagick's own reading of the file gives the pixels to compare with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

#include "lib/datafile_writer.h"
#include "lib/png_io.h"
#include "show/data/decode.h"
#include "show_support/test_machine.h"

using testing_support::TestMachine;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// ImageMagick's command, called by its full path: another "convert" may come
// first on the search path.
std::string imageMagick() {
    for (const char* p : {"/usr/bin/convert", "/usr/bin/magick"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

uint16_t word(const Bytes& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

TEST(PcxOracle, DecoderReadsImageMagicksScanlines) {
    std::string magick = imageMagick();
    if (magick.empty()) GTEST_SKIP() << "ImageMagick (/usr/bin/convert or /usr/bin/magick) is not installed";
    TestMachine t;
    fs::path dir = t.dir();

    // A palette picture of 240 distinct colours (so that every index is told by
    // its colour), with runs longer than 63, noise, and colours from C0h up. The
    // bottom rows are one colour, so a run covers the last two pixels.
    studio::IndexedImage im{320, 200, Bytes(64000)};
    std::mt19937 rng(3);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8_t v;
            if (y >= 190) v = 0xD7;
            else if (y % 3 == 0) v = uint8_t((x / 80 + y) % 240);   // runs of 80
            else if (y % 3 == 1) v = uint8_t(0xC0 + (x / 5) % 48);  // high colours in short runs
            else v = uint8_t(rng() % 240);                          // noise
            im.pixels[size_t(y * 320 + x)] = v;
        }
    studio::Palette8 pal{};
    for (int i = 0; i < 240; ++i) {
        pal[size_t(3 * i)] = uint8_t(i);
        pal[size_t(3 * i + 1)] = uint8_t(255 - i);
        pal[size_t(3 * i + 2)] = uint8_t((i * 37) & 0xFF);
    }
    std::string error;
    ASSERT_TRUE(studio::writePngIndexed((dir / "in.png").string(), im, pal, error)) << error;
    fs::path pcx = dir / "out.pcx", raw = dir / "out.rgb";
    ASSERT_EQ(run(magick + " '" + (dir / "in.png").string() + "' -type Palette 'PCX:" + pcx.string() + "'"), 0);
    ASSERT_EQ(run(magick + " 'PCX:" + pcx.string() + "' -depth 8 'RGB:" + raw.string() + "'"), 0);

    Bytes file, rgb;
    ASSERT_TRUE(studio::readFile(pcx.string(), file, error)) << error;
    ASSERT_TRUE(studio::readFile(raw.string(), rgb, error)) << error;
    ASSERT_EQ(rgb.size(), 64000u * 3);
    ASSERT_GT(file.size(), 128u + 769u);
    ASSERT_EQ(file[0], 0x0A);
    ASSERT_EQ(file[2], 1) << "run-length encoded";
    ASSERT_EQ(file[3], 8) << "8 bits a pixel";
    ASSERT_EQ(file[65], 1) << "one plane";
    ASSERT_EQ(word(file, 8) - word(file, 4) + 1, 320);
    ASSERT_EQ(word(file, 10) - word(file, 6) + 1, 200);
    ASSERT_EQ(word(file, 66), 320) << "bytes a line";
    ASSERT_EQ(file[file.size() - 769], 0x0C) << "the 256-colour palette follows the image";

    // The picture chunk: an unread byte, the PCX image data, the first 767 bytes
    // of the PCX palette.
    Bytes pcxPalette(file.end() - 768, file.end());
    size_t imageBytes = file.size() - 128 - 769;
    Bytes chunk(1 + imageBytes + 767, 0);
    std::copy(file.begin() + 128, file.end() - 769, chunk.begin() + 1);
    std::copy(pcxPalette.begin(), pcxPalette.begin() + 767, chunk.begin() + 1 + long(imageBytes));
    ASSERT_LE(chunk.size(), 65535u);

    Bytes pixels(64000), palette(768);
    auto end = t.run([&] {
        pc::FarPtr c = t.m().getMem(uint32_t(chunk.size()));
        t.m().memory().writeBlock(c.linear(), chunk.data(), uint32_t(chunk.size()));
        show::DecodedPicture d = show::decodePicture(c, uint16_t(chunk.size()));
        t.m().memory().readBlock(d.picture.linear(), pixels.data(), 64000);
        t.m().memory().readBlock(d.palette.linear(), palette.data(), 768);
    });
    ASSERT_EQ(end.status, -1) << end.message;

    size_t wrong = 0, firstWrong = 0;
    for (size_t i = 0; i < 64000; ++i) {
        const uint8_t* want = &rgb[3 * i];
        const uint8_t* got = &pcxPalette[3 * size_t(pixels[i])];
        if (want[0] != got[0] || want[1] != got[1] || want[2] != got[2]) {
            if (wrong++ == 0) firstWrong = i;
        }
    }
    EXPECT_EQ(wrong, 0u) << "first at pixel " << firstWrong;
    for (size_t i = 0; i < 767; ++i) ASSERT_EQ(palette[i], pcxPalette[i] >> 2) << i;
    EXPECT_EQ(palette[767], 0);
}

}  // namespace
