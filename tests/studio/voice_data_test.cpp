// Creative Voice block streams, .VOC files and the driver image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

#include "support/voice_blocks.h"
#include "lib/voice_data.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes block(uint8_t type, const Bytes& body) { return testing_support::voiceBlock(type, body); }
Bytes cat(std::initializer_list<Bytes> parts) { return testing_support::concat(parts); }
// Each byte is 7 more than the last, modulo 256, with one more added every 251 bytes: byte 250 is
// 214, byte 251 is 222. Bytes 256 apart therefore differ, so a stretch dropped or repeated in a
// long recording shows.
Bytes ramp(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + i / 251);
    return b;
}
Bytes slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(VoiceData, TimeConstants) {
    struct Case {
        uint32_t rate;
        int tc;  // -1: none
    };
    // The constant is 256 - 1000000 / rate, the quotient rounded to nearest: 11025 gives 90.7, so
    // 91 and 165. At 3899 the quotient 256.48 rounds to 256 and the constant is 0; at 3898 it
    // rounds to 257, which leaves no constant. 110000 would come to 247 but must be refused, so
    // the top limit is on the rate.
    const Case cases[] = {{8000, 131}, {10000, 156}, {11025, 165},  {22050, 211}, {44100, 233},
                          {3899, 0},   {3898, -1},   {100000, 246}, {110000, -1}, {0, -1}};
    for (auto& c : cases) {
        auto tc = studio::timeConstantFor(c.rate);
        if (c.tc < 0) {
            EXPECT_FALSE(tc) << c.rate;
        } else {
            ASSERT_TRUE(tc) << c.rate;
            EXPECT_EQ(*tc, c.tc) << c.rate;
        }
    }
    // The inverse: 1000000 / (256 - 131).
    EXPECT_DOUBLE_EQ(studio::rateOfTimeConstant(131), 8000.0);
}

TEST(VoiceData, WrittenBlocksSplitToFitAndReadBack) {
    struct Case {
        size_t samples, maxBody;
        std::vector<size_t> blockSamples;
    };
    // Two bytes of each body hold the time constant and the codec, so a body of 10 has room for 8
    // samples. An exact multiple, 16, must not end in an empty block. At full size a body is 65535
    // bytes: 150000 - 2 * 65533 leaves 18934.
    const Case cases[] = {{17, 10, {8, 8, 1}},
                          {16, 10, {8, 8}},
                          {1, 3, {1}},
                          {150000, studio::kMaxSoundBlockBody, {65533, 65533, 18934}}};
    for (auto& c : cases) {
        Bytes pcm = ramp(c.samples);
        std::string error;
        auto s = studio::voiceBlocks(pcm, 11025, error, c.maxBody);
        ASSERT_TRUE(s) << error;
        size_t pos = 0;
        for (size_t n : c.blockSamples) {
            // Guards the reads below: the type, the 24-bit little-endian length, the time
            // constant, the codec and at least one sample must lie within the stream.
            ASSERT_LT(pos + 6, s->size());
            EXPECT_EQ((*s)[pos], 1);
            size_t length = (*s)[pos + 1] | ((*s)[pos + 2] << 8) | ((*s)[pos + 3] << 16);
            EXPECT_EQ(length, n + 2);
            EXPECT_LE(length, c.maxBody);
            EXPECT_EQ((*s)[pos + 4], 165);
            EXPECT_EQ((*s)[pos + 5], 0);
            pos += 4 + length;
        }
        ASSERT_EQ(pos + 1, s->size());
        EXPECT_EQ(s->back(), 0) << "the terminator";

        auto back = studio::readVoiceBlocks(*s, error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->samples, pcm);
        EXPECT_EQ(back->timeConstant, 165);
        // The rate comes from the stored byte, not from the 11025 asked for: 1000000 / 91.
        EXPECT_NEAR(back->rateHz, 10989.01, 0.01);
        EXPECT_EQ(back->bytes, s->size());
        EXPECT_EQ(back->blocks, c.blockSamples.size() + 1);
    }
    std::string error;
    // No stream comes of a rate whose constant would be below 0, of no samples, or of a body limit
    // that the time constant and codec use up.
    EXPECT_FALSE(studio::voiceBlocks(ramp(10), 2000, error));
    EXPECT_FALSE(studio::voiceBlocks({}, 11025, error));
    EXPECT_FALSE(studio::voiceBlocks(ramp(10), 11025, error, 2));
}

TEST(VoiceData, ReadsTheOtherBlockTypes) {
    Bytes a = ramp(20);
    // The blocks that set a rate all say 8000 Hz: 131 as a time constant, 0x1F40 in type 9, and in
    // type 8 a 16-bit constant, where 65536 - 0x8300 = 32000 and 256000000 / 32000 = 8000. Type 8
    // overrides the 0 in the sound block after it, which alone would mean about 3906 Hz and a
    // second rate.
    Bytes s = cat({block(5, {'h', 'i', 0}),
                   block(6, {1, 0}),
                   block(1, cat({{131, 0}, a})),
                   block(7, {}),
                   block(4, {7, 0}),
                   block(3, {9, 0, 131}),
                   block(2, {1, 2, 3}),
                   block(8, {0x00, 0x83, 0, 0}),
                   block(1, cat({{0, 0}, a})),
                   block(9, cat({{0x40, 0x1F, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0}, a})),
                   {0},
                   {0xEE}});
    std::string error;
    auto v = studio::readVoiceBlocks(s, error);
    ASSERT_TRUE(v) << error;
    // Text, marker and repeat blocks add no samples, and the repeated block appears once. Silence
    // stores its length less one, so 9 gives 10 samples at 0x80, the middle of unsigned 8-bit
    // sound.
    Bytes expected = cat({a, Bytes(10, 0x80), {1, 2, 3}, a, a});
    EXPECT_EQ(v->samples, expected);
    EXPECT_DOUBLE_EQ(v->rateHz, 8000.0);
    EXPECT_EQ(v->bytes, s.size() - 1) << "what follows the terminator is not part of the stream";
}

TEST(VoiceData, RefusesWhatTheDriverWouldNotPlayToTheEnd) {
    Bytes a = ramp(20);
    struct Case {
        const char* name;
        Bytes stream;
    };
    // Cases whose fault is in a block's content still end with a terminator, so that its absence
    // is not what gets them refused. The stereo case's constant, 65536 - 0xC180 = 16000, gives
    // 16000 Hz over two channels, or 8000 each.
    const Case cases[] = {
        {"no terminator", block(1, cat({{131, 0}, a}))},
        {"header cut short", {1, 20}},
        {"body past the end", cat({{1, 200, 0, 0, 131, 0}, a})},
        {"unknown type", cat({block(0x0B, {1}), {0}})},
        {"ADPCM", cat({block(1, cat({{131, 1}, a})), {0}})},
        {"continuation first", cat({block(2, a), {0}})},
        {"two rates", cat({block(1, cat({{131, 0}, a})), block(1, cat({{165, 0}, a})), {0}})},
        {"16-bit", cat({block(9, cat({{0x40, 0x1F, 0, 0, 16, 1, 4, 0, 0, 0, 0, 0}, a})), {0}})},
        {"stereo", cat({block(8, {0x80, 0xC1, 0, 1}), block(1, cat({{0, 0}, a})), {0}})},
        {"silence too short", cat({block(3, {9, 0}), {0}})},
        {"empty", {}},
    };
    for (auto& c : cases) {
        std::string error;
        EXPECT_FALSE(studio::readVoiceBlocks(c.stream, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(VoiceData, VocFileHeaders) {
    Bytes stream = cat({block(1, cat({{131, 0}, ramp(5)})), {0}});
    Bytes file = studio::vocFile(stream);
    ASSERT_EQ(file.size(), 26 + stream.size());
    EXPECT_EQ(std::string(file.begin(), file.begin() + 19), "Creative Voice File");
    std::string error;
    auto back = studio::vocBlockStream(file, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, stream);

    // Each copy has one thing wrong. Byte 20 is the low byte of the offset to the first block, and
    // 255 or more lies past the end of this 38-byte file. The last input in the loop is one byte
    // short of the header.
    Bytes badSignature = file, badCheck = file, badOffset = file;
    badSignature[0] = 'c';
    badCheck[24] ^= 1;
    badOffset[20] = 0xFF;
    for (const Bytes& bad : {badSignature, badCheck, badOffset, Bytes(file.begin(), file.begin() + 25)})
        EXPECT_FALSE(studio::vocBlockStream(bad, error));
}

TEST(VoiceData, ReadsAVoiceFileThatSoxWrote) {
    if (std::system("sox --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    fs::path dir = fs::temp_directory_path() / ("lumorix-voc-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string voc = (dir / "a.voc").string(), raw = (dir / "a.raw").string();
    ASSERT_EQ(std::system(("sox -n -r 11025 -c 1 -b 8 -e unsigned-integer " + voc + " synth 0.2 sine 440").c_str()), 0);
    // sox decodes its own file here, which gives samples to compare with that the reader under
    // test had no part in.
    ASSERT_EQ(std::system(("sox " + voc + " -t raw -e unsigned-integer -b 8 -c 1 " + raw).c_str()), 0);
    Bytes stream;
    std::string error;
    ASSERT_TRUE(studio::readVocFile(voc, stream, error)) << error;
    auto v = studio::readVoiceBlocks(stream, error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(v->samples, slurp(raw));
    EXPECT_EQ(v->timeConstant, *studio::timeConstantFor(11025));
    EXPECT_FALSE(studio::readVocFile((dir / "missing.voc").string(), stream, error));
    fs::remove_all(dir);
}

TEST(VoiceData, DriverImage) {
    Bytes d = studio::driverImage();
    ASSERT_GE(d.size(), 15u);
    EXPECT_EQ(d[0], 0xEB);
    EXPECT_EQ(std::string(d.begin() + 3, d.begin() + 11), "CT-VOICE");
    // 0xEB is the x86 short jump, whose displacement counts from the end of the two-byte
    // instruction.
    size_t entry = 2 + d[1];
    ASSERT_LE(entry + 4, d.size());
    EXPECT_EQ(d[entry], 0xFE);
    EXPECT_EQ(d[entry + 1], 0x38);
    EXPECT_EQ(d[entry + 2] | (d[entry + 3] << 8), studio::kVoiceDriverTrap);
    EXPECT_LT(d.size(), 65520u);
}

TEST(VoiceData, DriverCommandWritesTheImage) {
    const std::string tool = std::string(LUMORIX_BINARY_DIR) + "/tools/studio/lumorix-studio";
    if (::access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << tool << " is not built";
    fs::path out = fs::temp_directory_path() / ("lumorix-drv-" + std::to_string(::getpid()) + ".drv");
    int st = std::system((tool + " driver '" + out.string() + "'").c_str());
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(slurp(out), studio::driverImage());
    fs::remove(out);
    st = std::system((tool + " driver >/dev/null 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(st), 2) << "no output file named";
    st = std::system((tool + " driver --help >/dev/null").c_str());
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

}  // namespace
