#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "show/base/music_poll.h"
#include "show/data/decode.h"
#include "show_support/test_machine.h"

using testing_support::TestMachine;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes palette767(uint8_t seed = 0) {
    Bytes p(767);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 7 + seed);
    return p;
}

// The parts end to end.
Bytes join(std::initializer_list<const Bytes*> parts) {
    size_t n = 0;
    for (auto* p : parts) n += p->size();
    Bytes out(n);
    size_t at = 0;
    for (auto* p : parts) {
        std::copy(p->begin(), p->end(), out.begin() + long(at));
        at += p->size();
    }
    return out;
}

Bytes pictureChunk(const Bytes& stream, const Bytes& palette = palette767()) {
    const Bytes head{0x5A};
    return join({&head, &stream, &palette});
}

Bytes frameChunk(const Bytes& stream, const Bytes& palette = palette767()) { return join({&stream, &palette}); }

// Runs of colour v adding up to n pixels.
void appendRuns(Bytes& s, size_t n, uint8_t v) {
    while (n) {
        size_t k = std::min<size_t>(n, 63);
        s.push_back(uint8_t(0xC0 | k));
        s.push_back(v);
        n -= k;
    }
}

struct DecodeTest : ::testing::Test {
    TestMachine t;

    pc::FarPtr put(const Bytes& chunk) {
        pc::FarPtr p = t.m().getMem(uint32_t(chunk.size()));
        t.m().memory().writeBlock(p.linear(), chunk.data(), uint32_t(chunk.size()));
        return p;
    }
    Bytes read(pc::FarPtr p, size_t n) {
        Bytes out(n);
        t.m().memory().readBlock(p.linear(), out.data(), uint32_t(n));
        return out;
    }
    Bytes picture(const Bytes& chunk, Bytes* palette = nullptr) {
        Bytes out;
        auto end = t.run([&] {
            show::DecodedPicture d = show::decodePicture(put(chunk), uint16_t(chunk.size()));
            out = read(d.picture, 64000);
            if (palette) *palette = read(d.palette, 768);
        });
        EXPECT_EQ(end.status, -1) << end.message;
        return out;
    }
    // The frame buffer (all 151 rows) after decoding into it.
    Bytes frame(const Bytes& chunk, show::MusicRoutine poll = nullptr, Bytes* palette = nullptr,
                uint8_t prefill = 0xEE) {
        Bytes out;
        auto end = t.run([&] {
            t.m().memory().fill(show::frameBuffer.linear(), prefill, show::kFrameBufferBytes + 16);
            pc::FarPtr pal = show::decodeFrame(put(chunk), uint16_t(chunk.size()), show::frameBuffer, poll);
            out = read(show::frameBuffer, show::kFrameBufferBytes + 16);
            if (palette) *palette = read(pal, 768);
        });
        EXPECT_EQ(end.status, -1) << end.message;
        return out;
    }
};

struct StreamCase {
    const char* name;
    Bytes stream;
    Bytes pixels;  // the picture's first pixels; the rest are 0
};

class StreamTest : public DecodeTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamTest, InstructionsGiveThesePixels) {
    Bytes stream = GetParam().stream;
    Bytes got = picture(pictureChunk(stream));
    Bytes want = GetParam().pixels;
    want.resize(64000, 0);
    EXPECT_EQ(got, want);
}

Bytes repeated(size_t n, uint8_t v, Bytes tail = {}) {
    const Bytes run(n, v);
    return join({&run, &tail});
}

INSTANTIATE_TEST_SUITE_P(Examples, StreamTest,
                         ::testing::Values(StreamCase{"SinglesAndRun", {0x05, 0xC3, 0x07, 0xBF}, {5, 7, 7, 7, 191}},
                                           StreamCase{"EmptyRunConsumesItsValue", {0xC0, 0x2A, 0x01}, {1}},
                                           StreamCase{"RunOfOneZero", {0xC1, 0x00, 0x03}, {0, 3}},
                                           StreamCase{"LongestRun", {0xFF, 0x09, 0x04}, repeated(63, 9, {4})},
                                           StreamCase{"HighColourAsRun", {0xC1, 0xC0, 0xC2, 0xFF}, {0xC0, 0xFF, 0xFF}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecodeTest, FirstByteOfAPictureIsNotRead) {
    Bytes a = pictureChunk({0x11, 0xC4, 0x22});
    Bytes b = a;
    b[0] = 0xC5;  // would be a run if it were read
    EXPECT_EQ(picture(a), picture(b));
}

TEST_F(DecodeTest, BottomRightPixelNeedsARunCoveringIt) {
    // 63998 pixels of 1, then a single 5: 63999 pixels out, the decoder stops and
    // the last pixel keeps its 0 whatever follows.
    Bytes s;
    appendRuns(s, 63998, 1);
    Bytes single = s;
    single.push_back(0x05);
    single.push_back(0x07);
    Bytes got = picture(pictureChunk(single));
    EXPECT_EQ(got[63997], 1);
    EXPECT_EQ(got[63998], 5);
    EXPECT_EQ(got[63999], 0);

    // A last run over the final two positions fills both; one that starts 20
    // pixels before the end spills nothing past the picture block.
    for (size_t before : {2, 20}) {
        Bytes run;
        appendRuns(run, 64000 - before, 1);
        run.push_back(0xFF);
        run.push_back(9);
        Bytes chunk = pictureChunk(run);
        Bytes pixels, after;
        auto end = t.run([&] {
            show::DecodedPicture d = show::decodePicture(put(chunk), uint16_t(chunk.size()));
            pc::FarPtr next = t.m().getMem(64);
            EXPECT_EQ(next.linear(), d.picture.linear() + 64000);
            pixels = read(d.picture, 64000);
            after = read(next, 64);
        });
        EXPECT_EQ(end.status, -1);
        EXPECT_EQ(pixels[63997], before == 2 ? 1 : 9);
        EXPECT_EQ(pixels[63998], 9);
        EXPECT_EQ(pixels[63999], 9);
        EXPECT_EQ(after, Bytes(64, 0));
    }
}

TEST_F(DecodeTest, PaletteIsTheLast767BytesShiftedRight) {
    Bytes pal(767, 0x80);
    pal[0] = 0;
    pal[1] = 3;
    pal[2] = 4;
    pal[3] = 252;
    pal[766] = 255;
    Bytes got;
    picture(pictureChunk({0x01}, pal), &got);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 0);
    EXPECT_EQ(got[2], 1);
    EXPECT_EQ(got[3], 63);
    EXPECT_EQ(got[4], 0x20);
    EXPECT_EQ(got[766], 63);
    // The blue of colour 255 is not in the chunk: 0, also when the byte after the
    // chunk in memory is not.
    EXPECT_EQ(got[767], 0);

    Bytes framePal;
    Bytes chunk = frameChunk({0x01}, pal);
    auto end = t.run([&] {
        pc::FarPtr c = t.m().getMem(uint32_t(chunk.size() + 8));
        t.m().memory().writeBlock(c.linear(), chunk.data(), uint32_t(chunk.size()));
        t.m().memory().fill(c.linear() + uint32_t(chunk.size()), 0xFF, 8);
        framePal = read(show::decodeFrame(c, uint16_t(chunk.size()), show::frameBuffer, nullptr), 768);
    });
    EXPECT_EQ(end.status, -1);
    EXPECT_EQ(Bytes(framePal.begin(), framePal.begin() + 767), Bytes(got.begin(), got.begin() + 767));
    EXPECT_EQ(framePal[767], 0);
}

// A stream that runs out, or would run into the palette, stops there: the rest
// of the picture is 0. A chunk shorter than its palette has the missing palette
// bytes 0 and no pixels.
TEST_F(DecodeTest, ShortStreamsStopAtThePalette) {
    Bytes pal(767, 0x40);
    // A run whose value byte would be the first palette byte is not decoded.
    Bytes chunk = pictureChunk({0x03, 0xC5}, pal);
    Bytes got = picture(chunk);
    Bytes want(64000, 0);
    want[0] = 3;
    EXPECT_EQ(got, want);

    Bytes tiny{0x55, 0xC4, 0x10, 0x20};
    Bytes palette;
    EXPECT_EQ(picture(tiny, &palette), Bytes(64000, 0));
    Bytes wantPal(768, 0);
    for (size_t i = 0; i < tiny.size(); ++i) wantPal[763 + i] = uint8_t(tiny[i] >> 2);
    EXPECT_EQ(palette, wantPal);
}

TEST_F(DecodeTest, FrameKeeps150Of160ColumnsAndZeroesTheFirst) {
    // 150 rows of 160 single pixels, each its own colour below C0h.
    Bytes s;
    auto colour = [](int r, int c) { return uint8_t((r * 7 + c) % 192); };
    for (int r = 0; r < 150; ++r)
        for (int c = 0; c < 160; ++c) s.push_back(colour(r, c));
    Bytes got = frame(frameChunk(s));
    for (int r = 0; r < 150; ++r)
        for (int c = 0; c < 150; ++c)
            ASSERT_EQ(got[size_t(150 * r + c)], c == 0 ? 0 : colour(r, c)) << "row " << r << " column " << c;
    // The spare row is untouched but for its first byte.
    EXPECT_EQ(got[22500], 0);
    EXPECT_EQ(got[22501], 0xEE);
}

TEST_F(DecodeTest, RunAtColumn145KeepsFiveDropsTenKeepsFive) {
    Bytes s;
    for (int c = 0; c < 145; ++c) s.push_back(1);
    s.push_back(0xC0 | 20);
    s.push_back(0xC7);
    s.push_back(2);
    Bytes got = frame(frameChunk(s));
    for (int c = 145; c < 150; ++c) EXPECT_EQ(got[size_t(c)], 0xC7) << c;
    EXPECT_EQ(got[150], 0);  // column 0 of the next row
    for (int c = 151; c < 155; ++c) EXPECT_EQ(got[size_t(c)], 0xC7) << c;
    EXPECT_EQ(got[155], 2);
    // The stream ended early: the rest of the frame is 0.
    EXPECT_EQ(got[156], 0);
    EXPECT_EQ(got[22499], 0);
    EXPECT_EQ(got[22501], 0xEE);
}

TEST_F(DecodeTest, LastRunOfAFrameSpillsIntoTheSpareRow) {
    // 22499 kept pixels, then a 63-run from row 149, column 149: one kept, ten
    // dropped, 52 into the spare row.
    Bytes s;
    for (int r = 0; r < 150; ++r) {
        size_t n = r < 149 ? 160 : 149;
        appendRuns(s, n, 3);
    }
    s.push_back(0xFF);
    s.push_back(8);
    s.push_back(0x01);  // never reached
    Bytes got = frame(frameChunk(s));
    EXPECT_EQ(got[22498], 3);
    EXPECT_EQ(got[22499], 8);
    EXPECT_EQ(got[22500], 0);  // the spare row's first byte, like every row's
    for (size_t i = 22501; i < 22552; ++i) ASSERT_EQ(got[i], 8) << i;
    EXPECT_EQ(got[22552], 0xEE);
    for (size_t r = 0; r < 150; ++r) EXPECT_EQ(got[150 * r], 0);
}

int pollCount = 0;
void countPoll() { ++pollCount; }

TEST_F(DecodeTest, MusicIsOfferedBeforeEveryFrameInstruction) {
    // 150 rows, each: a run of 150, a run of 10 (all dropped): 300 instructions.
    Bytes s;
    for (int r = 0; r < 150; ++r) {
        appendRuns(s, 63, 4);
        appendRuns(s, 63, 4);
        appendRuns(s, 24, 4);
        appendRuns(s, 10, 5);
    }
    pollCount = 0;
    Bytes got = frame(frameChunk(s), countPoll);
    // The stop comes after the instruction that completes row 149's 150 pixels.
    EXPECT_EQ(pollCount, 149 * 4 + 3);
    EXPECT_EQ(got[22499], 4);

    // While a sample plays (low byte of voiceStatus nonzero) nothing is called.
    pollCount = 0;
    t.m().memory().write8(show::voiceStatusAddress(), 0x01);
    frame(frameChunk(s), countPoll);
    EXPECT_EQ(pollCount, 0);
}

// A "sample" of 1 ms: the routine starts it (voiceStatus nonzero) and the card
// ends it 1 ms later, as the voice driver does at a sample's end.
std::vector<pc::Nanoseconds> starts;
void oneMillisecondSample() {
    pc::Machine& m = show::machine();
    starts.push_back(m.clock().now());
    m.memory().write8(show::voiceStatusAddress(), 0x01);
    m.clock().scheduleIn(pc::kNsPerMs, [&m] { m.memory().write8(show::voiceStatusAddress(), 0x00); });
}

struct DecodeTimeCase {
    const char* name;
    std::optional<double> mhz;
    pc::Nanoseconds frameNs;  // the decoding's time
};

class DecodeTimeTest : public ::testing::TestWithParam<DecodeTimeCase> {};

// Decoding takes the processor's time, instruction by instruction, so music that
// ends in the middle of a frame is started again there, one instruction later.
TEST_P(DecodeTimeTest, AFrameTakesItsTimeAndTheMusicRestartsInsideIt) {
    pc::Settings settings;
    settings.cpuMhz = GetParam().mhz;
    TestMachine t(settings);
    // 150 rows of 160 single pixels, of which the last 10 are never read: 23990
    // instructions of 40 + 22 cycles, and
    // the palette's 768 bytes and the 151 row starts.
    Bytes stream;
    for (int i = 0; i < 150 * 160; ++i) stream.push_back(uint8_t(i % 150));
    Bytes chunk = frameChunk(stream);
    pc::FarPtr at = t.m().getMem(uint32_t(chunk.size()));
    t.m().memory().writeBlock(at.linear(), chunk.data(), uint32_t(chunk.size()));
    starts.clear();
    pc::Nanoseconds t0 = t.m().clock().now();
    auto end = t.run([&] { show::decodeFrame(at, uint16_t(chunk.size()), show::frameBuffer, oneMillisecondSample); });
    ASSERT_EQ(end.status, -1);
    pc::Nanoseconds took = t.m().clock().now() - t0;
    EXPECT_NEAR(double(took), double(GetParam().frameNs), 1000.0);
    if (took == 0) {
        EXPECT_EQ(starts.size(), 1u);
        return;
    }
    // A start every millisecond and one instruction, from the frame's start to its end.
    ASSERT_GT(starts.size(), 2u);
    const double instructionNs = 62 * 1000.0 / *t.m().settings().cpuMhz;
    for (size_t i = 1; i < starts.size(); ++i) {
        pc::Nanoseconds gap = starts[i] - starts[i - 1];
        EXPECT_GE(gap, pc::kNsPerMs) << i;
        EXPECT_LE(double(gap), double(pc::kNsPerMs) + instructionNs + 1) << i;
    }
    EXPECT_GT(starts.back() - t0, took - pc::kNsPerMs - pc::Nanoseconds(instructionNs) - 1);
}

constexpr uint64_t kFrameCycles = 23990ull * 62 + 768 * 12 + 151 * 6;

INSTANTIATE_TEST_SUITE_P(Machines, DecodeTimeTest,
                         ::testing::Values(DecodeTimeCase{"Default386At33", 33.0,
                                                          pc::Nanoseconds(kFrameCycles * 1000 / 33)},
                                           DecodeTimeCase{"I286At12", 12.0, pc::Nanoseconds(kFrameCycles * 1000 / 12)},
                                           DecodeTimeCase{"Fast", 0.0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
