/*
 * Writes small images and byte blocks to disk, reads them back and compares them, then checks how
 * images of many colours are reduced to one shared palette. The disk tests each work in a fresh
 * TempDir, whose entry count also shows whether a write left a temporary file behind. The
 * quantiser tests stay in memory and use images whose colour counts are known beforehand. Failures
 * are expected as an empty or false result, with `error` passed along for the message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <unistd.h>

#include "lib/datafile_writer.h"
#include "lib/png_io.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The process id keeps test processes that run at once apart, and the counter keeps the
// directories of one process apart. A directory left by an earlier process with the same id is
// emptied first, since the tests count entries.
struct TempDir {
    fs::path path;
    TempDir() {
        static int n = 0;
        path = fs::temp_directory_path() /
               ("lumorix-studio-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // The overload with an error code is used so that a failed removal does not throw out of a
    // destructor.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    // Counts direct entries only, files and directories alike, without going into subdirectories.
    size_t entries() const { return size_t(std::distance(fs::directory_iterator(path), fs::directory_iterator())); }
};

TEST(PngIo, PalettePngKeepsIndicesAndPalette) {
    TempDir dir;
    studio::IndexedImage im{7, 5, Bytes(35)};
    // The 35 indices run 0, 7, 14 up to 238, so none wraps and no two pixels share one.
    for (size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = uint8_t(i * 7);
    studio::Palette8 pal{};
    // Entries 2k and 2k+1 both hold the grey k: entry 6 is bytes 18 to 20 and entry 7 is bytes 21
    // to 23, all 3. A reader that found indices by matching colours could not tell such a pair
    // apart, so equal pixels below prove that the stored indices were kept.
    for (size_t i = 0; i < pal.size(); ++i) pal[i] = uint8_t(i / 6);  // neighbouring entries share colours
    std::string error;
    ASSERT_TRUE(studio::writePngIndexed(dir / "a.png", im, pal, error)) << error;
    EXPECT_TRUE(studio::pngHasPalette(dir / "a.png"));

    studio::Palette8 back{};
    auto read = studio::readPngIndexed(dir / "a.png", back, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->width, 7);
    EXPECT_EQ(read->height, 5);
    EXPECT_EQ(read->pixels, im.pixels);
    EXPECT_EQ(back, pal);

    auto rgb = studio::readPngRgb(dir / "a.png", error);
    ASSERT_TRUE(rgb) << error;
    for (size_t i = 0; i < im.pixels.size(); ++i)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(rgb->rgb[3 * i + size_t(c)], pal[3 * im.pixels[i] + size_t(c)]);

    // The same picture written as plain RGB has no palette, so reading it as indexed has to fail
    // rather than make one up.
    ASSERT_TRUE(studio::writePngRgb(dir / "b.png", *rgb, error)) << error;
    EXPECT_FALSE(studio::pngHasPalette(dir / "b.png"));
    EXPECT_FALSE(studio::readPngIndexed(dir / "b.png", back, error));
    EXPECT_EQ(dir.entries(), 2u);  // no temporary files left behind
}

TEST(PngIo, BadFilesAreErrorsNotCrashes) {
    TempDir dir;
    std::string error;
    // The first four bytes agree with the PNG signature and the rest do not, so a check of the
    // opening letters alone would let the file through.
    ASSERT_TRUE(studio::writeFileAtomically(dir / "junk.png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3}, error));
    studio::Palette8 pal{};
    EXPECT_FALSE(studio::readPngRgb(dir / "junk.png", error));
    EXPECT_FALSE(studio::readPngIndexed(dir / "junk.png", pal, error));
    EXPECT_FALSE(studio::readPngRgb(dir / "missing.png", error));
    EXPECT_FALSE(studio::writePngIndexed(dir / "no/such/dir/x.png", studio::IndexedImage{1, 1, {0}}, pal, error));
}

TEST(AtomicWrite, ReplacesWholeOrLeavesAlone) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(studio::writeFileAtomically(dir / "f", Bytes(1000, 1), error));
    // The second content is shorter: overwriting in place without truncating would leave 990 old
    // bytes after the new ten.
    ASSERT_TRUE(studio::writeFileAtomically(dir / "f", Bytes(10, 2), error));
    Bytes back;
    ASSERT_TRUE(studio::readFile(dir / "f", back, error));
    EXPECT_EQ(back, Bytes(10, 2));
    EXPECT_EQ(dir.entries(), 1u);
    // A directory in the way makes the write fail. The count of 2 afterwards is `f` and `d`, so
    // the failed write left nothing beside them.
    fs::create_directory(dir.path / "d");
    EXPECT_FALSE(studio::writeFileAtomically(dir / "d", Bytes(3, 3), error));
    EXPECT_FALSE(studio::readFile(dir / "d", back, error));
    EXPECT_EQ(dir.entries(), 2u);
}

// Both sides must be at least 2, because the ramps divide by w - 1 and h - 1. At 60 by 50 each
// pixel has its own red and green pair, giving 3000 colours a frame, far more than the 224
// allowed; `phase` shifts blue by 9 a frame so that the frames differ.
studio::RgbImage gradient(int w, int h, int phase) {
    studio::RgbImage im{w, h, Bytes(size_t(w) * size_t(h) * 3)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &im.rgb[size_t(y * w + x) * 3];
            p[0] = uint8_t((x * 255) / (w - 1));
            p[1] = uint8_t((y * 255) / (h - 1));
            p[2] = uint8_t((x + y + phase * 9) % 256);
        }
    return im;
}

TEST(Quantise, FewColoursComeOutExactlyFromTheFirstEntry) {
    studio::RgbImage im{10, 10, Bytes(300)};
    const uint8_t colours[5][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {250, 250, 250}, {10, 20, 30}};
    for (size_t i = 0; i < 100; ++i) {
        // Colour 3 gets 50 pixels, colour 1 gets 30, and the last 20 split 7, 6 and 7 among
        // colours 0, 2 and 4. Only the first two ranks are clear of ties, so only those are
        // checked by position.
        size_t c = i < 50 ? 3 : i < 80 ? 1 : i % 3 == 0 ? 0 : i % 3 == 1 ? 2 : 4;
        std::copy(colours[c], colours[c] + 3, &im.rgb[3 * i]);
    }
    std::string error;
    auto q = studio::quantise({im}, 224, 32, error);
    ASSERT_TRUE(q) << error;
    EXPECT_EQ(q->coloursUsed, 5);
    for (size_t i = 0; i < 3 * 32; ++i) EXPECT_EQ(q->palette[i], 0);
    // Five colours from entry 32 fill entries 32 to 36; everything from entry 37 on stays zero.
    for (size_t i = 3 * 37; i < 768; ++i) EXPECT_EQ(q->palette[i], 0);
    const auto& out = q->images[0];
    for (size_t i = 0; i < 100; ++i) {
        ASSERT_GE(out.pixels[i], 32);
        for (int c = 0; c < 3; ++c) ASSERT_EQ(q->palette[3 * out.pixels[i] + size_t(c)], im.rgb[3 * i + size_t(c)]);
    }
    // The most used colour gets the first entry, the next the second.
    EXPECT_EQ(out.pixels[0], 32);
    EXPECT_EQ(out.pixels[60], 33);
}

TEST(Quantise, ImagesShareOnePaletteAndRunsRepeat) {
    std::vector<studio::RgbImage> frames;
    for (int i = 0; i < 4; ++i) frames.push_back(gradient(60, 50, i));
    std::string error;
    for (bool dither : {false, true}) {
        studio::QuantiseOptions o;
        o.dither = dither;
        auto a = studio::quantise(frames, 224, 32, o, error);
        auto b = studio::quantise(frames, 224, 32, o, error);
        ASSERT_TRUE(a && b) << error;
        EXPECT_EQ(a->palette, b->palette);
        ASSERT_EQ(a->images.size(), 4u);
        for (size_t f = 0; f < 4; ++f) EXPECT_EQ(a->images[f].pixels, b->images[f].pixels);
        EXPECT_LE(a->coloursUsed, 224);
        for (size_t i = 0; i < 96; ++i) EXPECT_EQ(a->palette[i], 0);
        if (!dither) {
            // Each pixel is at a nearest entry of the one palette.
            auto distance = [&](const uint8_t* rgb, int e) {
                int d = 0;
                for (int c = 0; c < 3; ++c) {
                    int v = int(rgb[c]) - int(a->palette[size_t(3 * e + c)]);
                    d += v * v;
                }
                return d;
            };
            for (size_t f = 0; f < 4; ++f) {
                // Distances are compared, not indices, since two entries can be equally near.
                // Dithered output is left out because dithering may choose an entry that is not
                // the nearest.
                studio::IndexedImage again = studio::remapToPalette(frames[f], a->palette, 32, a->coloursUsed, false);
                for (size_t i = 0; i < again.pixels.size(); ++i) {
                    const uint8_t* rgb = &frames[f].rgb[3 * i];
                    ASSERT_EQ(distance(rgb, again.pixels[i]), distance(rgb, a->images[f].pixels[i])) << i;
                }
            }
        }
        for (auto& im : a->images)
            for (uint8_t p : im.pixels) ASSERT_TRUE(p >= 32 && p < 32 + a->coloursUsed);
    }
}

TEST(Quantise, RefusesWhatCannotBePlaced) {
    std::string error;
    EXPECT_FALSE(studio::quantise({}, 256, 0, error));
    // 225 colours from entry 32 would need 257 entries, one more than a palette has.
    EXPECT_FALSE(studio::quantise({gradient(4, 4, 0)}, 225, 32, error));
    // A 4 by 4 image needs 48 bytes of RGB, not 5.
    EXPECT_FALSE(studio::quantise({studio::RgbImage{4, 4, Bytes(5)}}, 16, 0, error));
}

}  // namespace
