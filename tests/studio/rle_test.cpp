/*
 * Checks the run-length coding of pixels and the palette bytes that follow it in a chunk, from
 * single streams up to whole chunks. Encoder output is compared with streams written by hand, or
 * sent through the decoder and compared with the image. The last test builds chunks by hand to pin
 * down where decoding stops and what it reports.
 */
#include <gtest/gtest.h>

#include "lib/rle.h"
#include "lib/rle_decode.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct EncodeCase {
    const char* name;
    Bytes pixels;
    Bytes stream;
};

class EncodeRle : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeRle, GivesThisStream) {
    EXPECT_EQ(studio::encodeRle(GetParam().pixels.data(), GetParam().pixels.size()), GetParam().stream);
}

Bytes times(size_t n, uint8_t v) { return Bytes(n, v); }
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A run is 0xC0 plus its length, at most 63, then the colour. A colour of 0xC0 or more would read
// as a run byte, so even a single one is coded as a run: 0xC5 becomes C1 C5. 130 pixels split into
// 63, 63 and 4. The names become test names, so they must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeRle,
    ::testing::Values(EncodeCase{"Empty", {}, {}}, EncodeCase{"SinglesBelowC0", {5, 7, 0xBF}, {5, 7, 0xBF}},
                      EncodeCase{"HighColoursAreRuns", {0xC0, 0xFF, 0xFF}, {0xC1, 0xC0, 0xC2, 0xFF}},
                      EncodeCase{"RunOf63", times(63, 9), {0xFF, 9}},
                      EncodeCase{"RunOf64IsCut", times(64, 9), {0xFF, 9, 9}},
                      EncodeCase{"RunOf130", times(130, 0xC8), {0xFF, 0xC8, 0xFF, 0xC8, 0xC4, 0xC8}},
                      EncodeCase{"Mixed", cat({{1}, times(3, 2), {0xC5}}), {1, 0xC3, 2, 0xC1, 0xC5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaletteBytes, SixAndEightBitPalettesGiveTheChunksBytes) {
    studio::Palette6 p6{};
    for (size_t i = 0; i < p6.size(); ++i) p6[i] = uint8_t(i % 64);
    studio::Palette8 p8 = studio::palette6To8(p6);
    EXPECT_EQ(p8[0], 0);
    EXPECT_EQ(p8[63], 255);
    // What the decoders make of them is the 6-bit palette again.
    EXPECT_EQ(studio::palette8To6(p8), p6);
    Bytes bytes = studio::chunkPaletteBytesFrom6(p6);
    // One byte short of 256 entries of three: the last entry's third component is not stored.
    ASSERT_EQ(bytes.size(), 767u);
    EXPECT_EQ(bytes, studio::chunkPaletteBytes(p8));
    EXPECT_EQ(bytes, Bytes(p8.begin(), p8.begin() + 767));
}

TEST(FrameStream, FreeColumnsJoinTheNeighbouringRuns) {
    // A 150-wide frame of one colour codes as long runs; free columns do not
    // break them.
    studio::IndexedImage frame{150, 150, Bytes(22500, 0xC9)};
    Bytes stream = studio::encodeFrameStream(frame);
    // 150 rows of 160 less the last row's 10 free columns: 23990 pixels in runs of 63.
    EXPECT_EQ(stream.size(), 2 * ((23990 + 62) / 63));
    // Column 0 is set to 0 by the decoder whatever the stream says.
    studio::DecodedChunk d = studio::decodeFrameChunk(studio::encodeFrameChunk(frame, {}).data(), stream.size() + 767);
    for (size_t i = 0; i < 22500; ++i) ASSERT_EQ(d.image.pixels[i], i % 150 ? 0xC9 : 0) << i;
}

TEST(Encoders, RefuseImagesOfAnotherSize) {
    studio::IndexedImage small{100, 100, Bytes(10000)};
    EXPECT_THROW(studio::encodePictureChunk(small, {}), std::invalid_argument);
    EXPECT_THROW(studio::encodeFrameChunk(small, {}), std::invalid_argument);
    // The dimensions promise 64000 pixels but only 10 are there, so the pixel count has to be
    // checked as well.
    studio::IndexedImage lying{320, 200, Bytes(10)};
    EXPECT_THROW(studio::encodePictureChunk(lying, {}), std::invalid_argument);
}

// Where the studio's decoder stops and why: the check command's offsets.
TEST(StudioDecoder, ReportsWhereTheStreamEnds) {
    Bytes pal(767, 0);
    // One leading byte, the stream from offset 1, then the 767 palette bytes.
    auto picture = [&](Bytes stream) {
        Bytes c(1 + stream.size() + pal.size(), 0);
        std::copy(stream.begin(), stream.end(), c.begin() + 1);
        std::copy(pal.begin(), pal.end(), c.begin() + 1 + long(stream.size()));
        return c;
    };
    Bytes a = picture({1, 2, 3});
    studio::DecodedChunk d = studio::decodePictureChunk(a.data(), a.size());
    EXPECT_EQ(d.end, studio::StreamEnd::kReachedPalette);
    EXPECT_EQ(d.stopOffset, 4u);
    EXPECT_EQ(d.paletteOffset, 4u);
    EXPECT_EQ(d.kept, 3u);

    // The run byte at offset 2 has its colour at offset 3, where the palette begins; the reported
    // stop is the run byte itself.
    Bytes b = picture({1, 0xC5});
    d = studio::decodePictureChunk(b.data(), b.size());
    EXPECT_EQ(d.end, studio::StreamEnd::kRunIntoPalette);
    EXPECT_EQ(d.stopOffset, 2u);

    // Too short for a palette, the 500 bytes are lined up with its end: 767 - 500 = 267 is the
    // first component filled, and those before it stay 0. The value 7 comes out as 1 on the 6-bit
    // scale.
    Bytes tiny(500, 7);
    d = studio::decodeFrameChunk(tiny.data(), tiny.size());
    EXPECT_EQ(d.end, studio::StreamEnd::kNoPalette);
    EXPECT_EQ(d.palette[766], 1);
    EXPECT_EQ(d.palette[266], 0);
    EXPECT_EQ(d.palette[267], 1);
}

}  // namespace
