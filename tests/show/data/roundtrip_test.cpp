// The studio's encoders against the show's decoders, and the studio's own
// decoders against the show's.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "lib/rle.h"
#include "lib/rle_decode.h"
#include "show/data/decode.h"
#include "show_support/test_machine.h"

using testing_support::TestMachine;

namespace {

using Bytes = std::vector<uint8_t>;

// Steps down by 5 modulo 256, so the low two bits vary and the show's shift to 6 bits has
// something to discard. Entry 767 comes out as 4, which would shift to 1, so a decoder that took
// it from anywhere would differ from the expected 0.
studio::Palette8 somePalette() {
    studio::Palette8 p{};
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(255 - i * 5);
    return p;
}

// Copies taken out of the machine's memory, so they stay valid after the decoder's blocks are
// freed.
struct ShowDecoded {
    Bytes pixels;   // picture 64000, frame 22500
    Bytes palette;  // 768
};

// Loads the chunk into machine memory, runs the show's decoder on it and copies the results out.
// The size is passed as 16 bits, so a chunk must not exceed 65535 bytes or its length would wrap.
// The input and the blocks the decoder returns are freed again, which lets one machine serve many
// calls.
ShowDecoded showDecode(TestMachine& t, const Bytes& chunk, bool picture) {
    ShowDecoded out;
    auto end = t.run([&] {
        pc::Machine& m = t.m();
        pc::FarPtr c = m.getMem(uint32_t(chunk.size()));
        m.memory().writeBlock(c.linear(), chunk.data(), uint32_t(chunk.size()));
        pc::FarPtr pal;
        if (picture) {
            show::DecodedPicture d = show::decodePicture(c, uint16_t(chunk.size()));
            out.pixels.resize(64000);
            m.memory().readBlock(d.picture.linear(), out.pixels.data(), 64000);
            m.freeMem(d.picture, 64000);
            pal = d.palette;
        } else {
            // The frame goes into the show's shared buffer, so only the palette comes back as a
            // block to free. The null routine means no music is polled.
            pal = show::decodeFrame(c, uint16_t(chunk.size()), show::frameBuffer, nullptr);
            // The spare row after the 150 visible ones is left out, since a last run may spill
            // into it.
            out.pixels.resize(show::kFrameBytes);
            m.memory().readBlock(show::frameBuffer.linear(), out.pixels.data(), show::kFrameBytes);
        }
        out.palette.resize(768);
        m.memory().readBlock(pal.linear(), out.palette.data(), 768);
        m.freeMem(pal, 768);
        m.freeMem(c, uint32_t(chunk.size()));
    });
    EXPECT_EQ(end.status, -1) << end.message;
    return out;
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct ImageCase {
    const char* name;
    std::function<uint8_t(int x, int y, std::mt19937& rng)> pixel;
};

// Colours from C0h up cannot stand as single bytes and need a run even for one pixel, while BFh is
// the highest that can. Full-range noise would therefore outgrow a 16-bit chunk size; noise below
// C0h takes about a byte a pixel, 1 + 64000 + 767 = 64768 for a picture.
std::vector<ImageCase> imageCases() {
    return {
        {"RandomBelowC0", [](int, int, std::mt19937& r) { return uint8_t(r() % 0xC0); }},
        {"OneColour", [](int, int, std::mt19937&) { return uint8_t(77); }},
        {"OneHighColour", [](int, int, std::mt19937&) { return uint8_t(0xE3); }},
        {"AllZero", [](int, int, std::mt19937&) { return uint8_t(0); }},
        {"HighColourStripes", [](int x, int, std::mt19937&) { return uint8_t(0xC0 + (x / 3) % 64); }},
        {"RandomRuns",
         [](int x, int y, std::mt19937& r) {
             // Stripes are 1 pixel wide in row 0 and 70 wide in row 69, so they pass the 63-pixel
             // limit of one run.
             return uint8_t((x / (1 + (y % 70))) % 2 ? 0xFF : uint8_t(r() % 4 == 0 ? r() % 256 : 0x10));
         }},
        {"IsolatedHighColours", [](int x, int, std::mt19937&) { return uint8_t(x % 8 ? 5 : 0xC1); }},
        {"AlternatingSingles", [](int x, int y, std::mt19937&) { return uint8_t((x + y) % 2 ? 0xBF : 0); }},
    };
}

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the object's
// raw bytes.
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

// The generator is seeded afresh and pixels are drawn row by row, so the same case, size and seed
// repeat the same image.
studio::IndexedImage makeImage(int w, int h, const ImageCase& c, unsigned seed) {
    std::mt19937 rng(seed);
    studio::IndexedImage im{w, h, Bytes(size_t(w) * size_t(h))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) im.pixels[size_t(y) * size_t(w) + size_t(x)] = c.pixel(x, y, rng);
    return im;
}

// A chunk carries 767 palette bytes, so the last entry stays 0 whatever the source holds.
Bytes expectedShowPalette(const studio::Palette8& p) {
    Bytes want(768, 0);
    for (size_t i = 0; i < 767; ++i) want[i] = uint8_t(p[i] >> 2);
    return want;
}

class PictureRoundTrip : public ::testing::TestWithParam<ImageCase> {};

TEST_P(PictureRoundTrip, DecoderGivesTheImageBack) {
    TestMachine t;
    studio::IndexedImage im = makeImage(320, 200, GetParam(), 1);
    // The bottom-right pixel variants: as made, equal to its neighbour, 0 after
    // a different neighbour.
    for (int variant = 0; variant < 3; ++variant) {
        studio::IndexedImage v = im;
        if (variant == 1) v.pixels[63999] = v.pixels[63998];
        if (variant == 2) {
            // Forces a nonzero neighbour, so the final 0 cannot belong to its run and must come
            // from the picture's cleared last pixel.
            v.pixels[63998] = v.pixels[63998] ? v.pixels[63998] : 3;
            v.pixels[63999] = 0;
        }
        // Variant 0 may end in a nonzero colour its neighbour lacks, which the coding cannot hold.
        if (!studio::pictureStorable(v)) continue;
        studio::PictureEncoding e = studio::encodePicture(v, somePalette());
        EXPECT_FALSE(e.bottomRightChanged);
        ASSERT_LE(e.chunk.size(), 65535u);
        ShowDecoded d = showDecode(t, e.chunk, true);
        EXPECT_EQ(d.pixels, v.pixels) << "variant " << variant;
        EXPECT_EQ(d.palette, expectedShowPalette(somePalette()));
        // No run longer than 63 is possible in the coding; the stream is read to
        // its end right in front of the palette.
        studio::DecodedChunk s = studio::decodePictureChunk(e.chunk.data(), e.chunk.size());
        EXPECT_TRUE(s.complete());
        EXPECT_EQ(s.unusedBytes(), 0u);
        EXPECT_EQ(s.image.pixels, v.pixels);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, PictureRoundTrip, ::testing::ValuesIn(imageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class FrameRoundTrip : public ::testing::TestWithParam<ImageCase> {};

TEST_P(FrameRoundTrip, DecoderGivesTheFrameBack) {
    TestMachine t;
    // The stream has 160 columns a row and the decoder drops the last ten. Width 160 supplies
    // them; width 150 leaves them to the encoder.
    for (int width : {150, 160}) {
        studio::IndexedImage im = makeImage(width, 150, GetParam(), 2);
        Bytes chunk = studio::encodeFrameChunk(im, somePalette());
        ShowDecoded d = showDecode(t, chunk, false);
        // Source rows are width apart but decoded rows are 150 apart: at width 160, pixel (3, 2)
        // moves from index 323 to 303. Column 0 always decodes to 0.
        Bytes want(22500);
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 150; ++x) want[size_t(y * 150 + x)] = x == 0 ? 0 : im.pixels[size_t(y * width + x)];
        EXPECT_EQ(d.pixels, want) << "width " << width;
        EXPECT_EQ(d.palette, expectedShowPalette(somePalette()));
        studio::DecodedChunk s = studio::decodeFrameChunk(chunk.data(), chunk.size());
        EXPECT_TRUE(s.complete());
        EXPECT_EQ(s.unusedBytes(), 0u);
        EXPECT_EQ(s.image.pixels, want);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, FrameRoundTrip, ::testing::ValuesIn(imageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The coding cannot give a bottom-right pixel its own colour unless its left
// neighbour has it too: the encoder extends the neighbour's run and says so.
TEST(PictureEncoding, BottomRightPixelOfItsOwnColourTakesItsNeighbours) {
    TestMachine t;
    studio::IndexedImage im{320, 200, Bytes(64000, 4)};
    im.pixels[63999] = 9;
    ASSERT_FALSE(studio::pictureStorable(im));
    studio::PictureEncoding e = studio::encodePicture(im, somePalette());
    EXPECT_TRUE(e.bottomRightChanged);
    ShowDecoded d = showDecode(t, e.chunk, true);
    EXPECT_EQ(d.pixels, Bytes(64000, 4));
}

// Runs of 64 and 127 ending at the last pixel: cut as 62 + 2, never 63 + 1.
TEST(PictureEncoding, LastRunIsNeverCutToOnePixel) {
    TestMachine t;
    // Each length is a multiple of 63 plus one (316 is 5 * 63 + 1), so cutting full runs first
    // would strand one pixel. The show stops after 63999 pixels and would leave that one 0 instead
    // of D0h.
    for (size_t tail : {64, 127, 1 + 63 * 5}) {
        studio::IndexedImage im{320, 200, Bytes(64000, 2)};
        std::fill(im.pixels.end() - long(tail), im.pixels.end(), uint8_t(0xD0));
        ShowDecoded d = showDecode(t, studio::encodePictureChunk(im, somePalette()), true);
        EXPECT_EQ(d.pixels, im.pixels) << tail;
    }
}

// Arbitrary chunks, whole or damaged: the studio's decoders give what the show's give.
TEST(DecoderAgreement, StudioAndShowDecodeAlike) {
    TestMachine t;
    std::mt19937 rng(7);
    for (int i = 0; i < 60; ++i) {
        // The first ten sizes go from 0 to 810 in steps of 90, mostly shorter than the palette
        // alone. The rest stay below 30700, within the 16-bit size.
        size_t size = i < 10 ? size_t(i * 90) : 700 + rng() % 30000;
        Bytes chunk(size);
        // About half the bytes come out as C0h or above, so runs, including empty ones, mix with
        // single pixels.
        for (auto& b : chunk) b = uint8_t(rng() % 3 ? rng() : 0xC0 | (rng() % 64));
        for (bool picture : {true, false}) {
            ShowDecoded d = showDecode(t, chunk, picture);
            studio::DecodedChunk s = picture ? studio::decodePictureChunk(chunk.data(), chunk.size())
                                             : studio::decodeFrameChunk(chunk.data(), chunk.size());
            ASSERT_EQ(d.pixels, s.image.pixels) << "size " << size << (picture ? " picture" : " frame");
            ASSERT_EQ(d.palette, Bytes(s.palette.begin(), s.palette.end()));
        }
    }
}

}  // namespace
