// Pictures and animations from rendered images: the palette rules of the show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "content/show_images.h"
#include "lib/rle_decode.h"
#include "lib/text_colour.h"

namespace studio {
namespace {

// A smooth test image: a colour gradient with a disc that moves with `phase`.
RgbImage gradient(int w, int h, int phase) {
    RgbImage im;
    im.width = w, im.height = h;
    im.rgb.resize(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &im.rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            // The disc has radius h / 5 and moves two pixels a phase: at 320x200 and phase 3 its
            // centre is (80 + 6, 100) and its radius 40.
            int dx = x - (w / 4 + phase * 2), dy = y - h / 2;
            bool disc = dx * dx + dy * dy < (h / 5) * (h / 5);
            // Dividing by w, not w - 1, keeps the ramp within a byte: the last column of 320 gives
            // 319 * 255 / 320 = 254.
            p[0] = uint8_t(disc ? 250 : x * 255 / w);
            p[1] = uint8_t(disc ? 200 : y * 255 / h);
            p[2] = uint8_t(disc ? 40 : 128);
        }
    return im;
}

TEST(ContentImages, TitleOneUsesEntries0To40AndTheWhiteAccent) {
    RgbImage picture = gradient(320, 200, 0);
    RgbImage accent;
    accent.width = 320, accent.height = 200;
    // The accent is black but for a white block of 120 x 20 pixels, which the checks below expect
    // back as entry 255.
    accent.rgb.assign(size_t(320) * 200 * 3, 0);
    for (int y = 150; y < 170; ++y)
        for (int x = 100; x < 220; ++x) std::fill_n(&accent.rgb[(size_t(y) * 320 + size_t(x)) * 3], 3, uint8_t(255));
    PictureStyle style;
    style.colours = 41;
    // The style holds a pointer, so the accent image has to outlive the call to makePictureChunk.
    style.accent = &accent;
    PictureInfo info;
    std::string error;
    auto chunk = makePictureChunk(picture, style, info, error);
    ASSERT_TRUE(chunk) << error;
    EXPECT_EQ(info.bytes, chunk->size());
    DecodedChunk d = decodePictureChunk(chunk->data(), chunk->size());
    ASSERT_TRUE(d.complete());
    std::set<int> used(d.image.pixels.begin(), d.image.pixels.end());
    for (int e : used) EXPECT_TRUE(e <= 40 || e == 255) << "entry " << e;
    // The bound on entries alone would also pass for a nearly flat picture; this shows that most
    // of the 41 colours are really used.
    EXPECT_GT(used.size(), 30u);
    for (int y = 150; y < 170; ++y)
        for (int x = 100; x < 220; ++x) ASSERT_EQ(d.image.pixels[size_t(y) * 320 + size_t(x)], 255);
    EXPECT_EQ(d.palette[3 * 255], 63);
    EXPECT_EQ(d.palette[3 * 255 + 1], 63);
}

TEST(ContentImages, ClosingPictureCarriesTheFontColoursAndABlackWindow) {
    std::array<uint8_t, 768> font{};
    for (int e = 1; e < 32; ++e)
        font[size_t(3 * e)] = font[size_t(3 * e + 1)] = font[size_t(3 * e + 2)] = uint8_t(e * 2);
    PictureStyle style;
    style.firstEntry = 32;
    style.colours = 224;
    style.fixedEntries = &font;
    style.firstBlackLine = 41;
    style.lastBlackLine = 159;
    PictureInfo info;
    std::string error;
    auto chunk = makePictureChunk(gradient(320, 200, 3), style, info, error);
    ASSERT_TRUE(chunk) << error;
    DecodedChunk d = decodePictureChunk(chunk->data(), chunk->size());
    ASSERT_TRUE(d.complete());
    for (size_t i = 0; i < 96; ++i) ASSERT_EQ(d.palette[i], font[i]) << "byte " << i;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8_t p = d.image.pixels[size_t(y) * 320 + size_t(x)];
            if (y >= 41 && y <= 159) ASSERT_EQ(p, 0) << x << "," << y;
            else ASSERT_GE(p, 32) << x << "," << y;
        }
}

// Colour 7, in which the BIOS draws a run-time stop's message, is the lightest
// colour of the entries the picture shows from 0 on: all of them, or title 1's
// 0-40 (its white accent in 255 is black while it fades in); colour 0, the
// message's cells, is darker by 4.5:1 or more.
TEST(ContentImages, ColourSevenIsTheLightestEntryThePictureShowsAndColourZeroDark) {
    RgbImage accent;
    accent.width = 320, accent.height = 200;
    accent.rgb.assign(size_t(320) * 200 * 3, 0);
    // The first 20 rows of the accent are white, three bytes a pixel.
    std::fill_n(accent.rgb.begin(), 320 * 20 * 3, uint8_t(255));
    for (int shown : {41, 256}) {
        // A new style each round keeps the accent of the 41-colour round out of the 256-colour
        // one.
        PictureStyle style;
        style.colours = shown;
        if (shown == 41) style.accent = &accent;
        PictureInfo info;
        std::string error;
        auto chunk = makePictureChunk(gradient(320, 200, 1), style, info, error);
        ASSERT_TRUE(chunk) << error;
        DecodedChunk d = decodePictureChunk(chunk->data(), chunk->size());
        ASSERT_TRUE(d.complete());
        const int last = shown == 41 ? 40 : 255;
        double lightest = 0;
        // Goes through the pixels, not the palette, so a light entry that no pixel uses does not
        // count. In the 41-colour round the accent's 255 is passed over as well.
        for (uint8_t p : d.image.pixels)
            if (p <= last) lightest = std::max(lightest, entryLuminance(d.palette, p));
        // Equality is allowed because entry 7 may itself be the lightest one in the picture.
        EXPECT_GE(entryLuminance(d.palette, 7), lightest) << shown << " colours";
        EXPECT_GT(entryLuminance(d.palette, 7), 0.6) << shown << " colours";
        EXPECT_LT(entryLuminance(d.palette, 0), entryLuminance(d.palette, 7)) << shown << " colours";
        EXPECT_GE(contrastRatio(entryLuminance(d.palette, 7), entryLuminance(d.palette, 0)), kTextContrast)
            << shown << " colours";
        // The luminance reported to the caller has to be that of the finished palette, as decoded
        // from the chunk.
        EXPECT_DOUBLE_EQ(info.textLuminance, entryLuminance(d.palette, 7));
        if (shown == 41) {
            EXPECT_EQ(d.palette[3 * 255], 63) << "the accent stays white";
        }
    }
}

TEST(ContentImages, PictureThatCannotFitAChunkIsRefused) {
    // Noise does not compress: 64000 pixels of 256 colours, mostly above C0h.
    RgbImage noise;
    noise.width = 320, noise.height = 200;
    noise.rgb.resize(size_t(320) * 200 * 3);
    uint32_t s = 1;
    // A linear congruential generator with a fixed seed gives the same noise on every run;
    // unsigned overflow wraps by definition. The top byte is taken because the low bits of such a
    // generator repeat after short periods. At one byte a pixel, a chunk of 65535 has just 1535 to
    // spare, and the palette must fit in too.
    for (auto& b : noise.rgb) s = s * 1664525u + 1013904223u, b = uint8_t(s >> 24);
    PictureStyle style;
    style.dither = false;
    PictureInfo info;
    std::string error;
    EXPECT_FALSE(makePictureChunk(noise, style, info, error));
    EXPECT_NE(error.find("more than a chunk's 65535"), std::string::npos) << error;
}

TEST(ContentImages, AnimationFramesShareOnePaletteAbove31) {
    std::vector<RgbImage> frames;
    for (int f = 0; f < 30; ++f) frames.push_back(gradient(f % 2 ? 160 : 150, 150, f));
    AnimationInfo info;
    std::string error;
    auto chunks = makeAnimationChunks(frames, info, error);
    ASSERT_TRUE(chunks) << error;
    ASSERT_EQ(chunks->size(), 30u);
    EXPECT_LE(info.coloursUsed, 223);  // entries 32..254
    Palette6 first{};
    for (size_t k = 0; k < 30; ++k) {
        const Chunk& c = (*chunks)[k];
        DecodedChunk d = decodeFrameChunk(c.data(), c.size());
        ASSERT_TRUE(d.complete()) << "frame " << k + 1;
        if (k == 0) first = d.palette;
        EXPECT_EQ(d.palette, first) << "frame " << k + 1 << " has a palette of its own";
        for (size_t i = 0; i < 96; ++i) ASSERT_EQ(d.palette[i], 0);
        for (size_t i = 0; i < d.image.pixels.size(); ++i) {
            if (i % 150 == 0) continue;  // the decoder blacks out the first column
            ASSERT_GE(d.image.pixels[i], 32) << "frame " << k + 1 << " pixel " << i;
        }
    }
    EXPECT_FALSE(makeAnimationChunks({gradient(120, 150, 0)}, info, error));
    EXPECT_NE(error.find("150x150 or 160x150"), std::string::npos);
}

// A chunk keeps 767 palette bytes, so entry 255 loses its blue: no quantised
// colour may land there, however many colours an image has. (Title 1's accent
// is the one pixel kind on 255, and the fade to white gives it its colour.)
TEST(ContentImages, NoQuantisedColourLandsOnEntry255) {
    // Far more colours than a palette holds: every pixel of a frame a colour of its own.
    auto manyColours = [](int w, int h) {
        RgbImage im;
        im.width = w, im.height = h;
        im.rgb.resize(size_t(w) * size_t(h) * 3);
        for (size_t i = 0; i < im.rgb.size() / 3; ++i) {
            im.rgb[3 * i] = uint8_t(i * 37), im.rgb[3 * i + 1] = uint8_t(i * 91 >> 3), im.rgb[3 * i + 2] = uint8_t(i);
        }
        return im;
    };
    std::array<uint8_t, 768> font{};
    for (int e = 1; e < 32; ++e) font[size_t(3 * e)] = uint8_t(2 * e);
    struct Case {
        const char* what;
        int firstEntry, colours;
    } cases[] = {{"a title or the loading picture", 0, 255}, {"the closing picture", 32, 223}};
    for (const Case& c : cases) {
        PictureStyle style;
        style.firstEntry = c.firstEntry;
        style.colours = c.colours + 1;  // asking for one more changes nothing
        if (c.firstEntry) style.fixedEntries = &font;
        style.dither = false;
        PictureInfo info;
        std::string error;
        // A smooth picture of some thousands of colours, which codes to a chunk.
        auto chunk = makePictureChunk(gradient(320, 200, 0), style, info, error);
        ASSERT_TRUE(chunk) << c.what << ": " << error;
        DecodedChunk d = decodePictureChunk(chunk->data(), chunk->size());
        ASSERT_TRUE(d.complete()) << c.what;
        EXPECT_EQ(std::count(d.image.pixels.begin(), d.image.pixels.end(), uint8_t(255)), 0) << c.what;
        EXPECT_EQ(info.coloursUsed, c.colours) << c.what;
    }
    std::vector<RgbImage> frames(30, manyColours(150, 150));
    AnimationInfo info;
    std::string error;
    auto chunks = makeAnimationChunks(frames, info, error);
    ASSERT_TRUE(chunks) << error;
    EXPECT_EQ(info.coloursUsed, 223);
    for (const Chunk& c : *chunks) {
        DecodedChunk d = decodeFrameChunk(c.data(), c.size());
        ASSERT_TRUE(d.complete());
        ASSERT_EQ(std::count(d.image.pixels.begin(), d.image.pixels.end(), uint8_t(255)), 0);
    }
}

}  // namespace
}  // namespace studio
