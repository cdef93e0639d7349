/*
 * Builds datafiles in memory from synthetic chunks and tests what studio::checkDatafile, the role
 * functions and the chunk classifier say about them. The helpers make the chunks, build() joins
 * them through the real writer, and offsetOf() works out where a chunk starts in the result. The
 * fault cases damage either the chunks before building or the bytes after it, then look for a
 * problem with the right chunk number, file offset and words. Reported chunk numbers start at 1,
 * with 0 for the file as a whole, so chunk k is element k - 1 of the vectors here.
 */
#include <gtest/gtest.h>

#include <functional>

#include "lib/chunk_look.h"
#include "lib/datafile_check.h"
#include "lib/datafile_writer.h"
#include "lib/rle.h"
#include "lib/texts_chunk.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each value fills 97 pixels, then goes up by one: with seed 1, pixels 0 to 96 are 1 and pixels 97
// to 193 are 2. Another seed shifts the whole pattern.
Bytes pictureChunk(uint8_t seed) {
    studio::IndexedImage im{320, 200, Bytes(64000)};
    for (size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = uint8_t((i / 97 + seed) % 256);
    im.pixels[63999] = im.pixels[63998];
    return studio::encodePictureChunk(im, {});
}

// The modulus keeps the pixels within 32..255. With seed 0, pixel 2912 (224 * 13) is the first to
// wrap back to 32.
Bytes frameChunk(uint8_t seed) {
    studio::IndexedImage im{150, 150, Bytes(22500)};
    for (size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = uint8_t(32 + (i / 13 + seed) % 224);
    return studio::encodeFrameChunk(im, {});
}

// Creative Voice blocks: an 8-bit sound block at 10000 Hz, then the end block.
Bytes voiceChunk(size_t samples) {
    // Byte 0 is the block type, bytes 1 to 3 the length filled in below, byte 4 the rate code and
    // byte 5 the sample format. The rate code is 256 minus the microseconds per sample, so 100 of
    // them give 10000 Hz.
    Bytes v{1, 0, 0, 0, uint8_t(256 - 100), 0};
    // The length counts the rate and format bytes too and is stored low byte first: 1000 samples
    // give 1002, or EA 03 00.
    size_t len = samples + 2;
    v[1] = uint8_t(len);
    v[2] = uint8_t(len >> 8);
    v[3] = uint8_t(len >> 16);
    for (size_t i = 0; i < samples; ++i) v.push_back(uint8_t(128 + (i % 32)));
    v.push_back(0);
    return v;
}

Bytes fontChunk() {
    Bytes f(studio::kFontBytes, 0);
    for (size_t i = 588; i < f.size(); ++i) f[i] = uint8_t(i % 32);
    return f;
}

// Values stop at 63, the highest the check accepts in a colour table.
Bytes colourTable() {
    Bytes c(768);
    for (size_t i = 0; i < c.size(); ++i) c[i] = uint8_t(i % 64);
    return c;
}

// Scene 1 scrolls, the others rise one line in row 3; two credits lines.
studio::ShowTexts texts() {
    // HELLO is padded to 20 characters, so scene 1's caption takes bytes 0 to 23 of the chunk and
    // scene 2's starts at 24. The fault cases write to fixed offsets in this layout, so a change
    // to the length or number of lines here moves their targets.
    studio::ShowTexts t;
    for (size_t s = 0; s < t.captions.size(); ++s) t.captions[s].lines = {{"SCENE " + std::to_string(s + 1), 3}};
    t.captions[0] = {studio::CaptionEffect::scroll, {{"HELLO" + std::string(15, ' '), 0}}};
    t.credits = {"THE END", ""};
    return t;
}

// The order is part of the fixture: the main role expects each kind at its own position, and the
// fault cases pick their chunk by index.
std::vector<studio::Chunk> mainChunks() {
    return {pictureChunk(1),  pictureChunk(2), pictureChunk(3), pictureChunk(4),
            voiceChunk(1000), voiceChunk(900), voiceChunk(800), fontChunk(),
            colourTable(),    pictureChunk(5), voiceChunk(700), studio::textsChunk(texts())};
}

std::vector<studio::Chunk> animationChunks() {
    std::vector<studio::Chunk> c;
    for (int i = 0; i < 30; ++i) c.push_back(frameChunk(uint8_t(i)));
    c.push_back(voiceChunk(500));
    return c;
}

// ASSERT cannot be used in a function that returns a value, so a failed build is recorded here and
// the caller goes on with an empty file.
Bytes build(const std::vector<studio::Chunk>& chunks) {
    std::string error;
    auto b = studio::buildDatafile(chunks, error);
    EXPECT_TRUE(b) << error;
    return b ? *b : Bytes{};
}

// The size table starts at byte 41, right after the chunk count at 40, and takes two bytes a
// chunk: with 12 chunks, chunk 1 starts at 41 + 24 = 65. Pass the chunks as they were built,
// damage included, or the sum is wrong.
uint64_t offsetOf(const std::vector<studio::Chunk>& chunks, int k) {
    uint64_t o = 41 + 2 * chunks.size();
    for (int i = 1; i < k; ++i) o += chunks[size_t(i - 1)].size();
    return o;
}

TEST(CheckDatafile, WhatTheWriterMakesIsSound) {
    for (auto role : {studio::DatafileRole::kMain, studio::DatafileRole::kAny}) {
        studio::CheckResult r = studio::checkDatafile(build(mainChunks()), role);
        EXPECT_TRUE(r.sound()) << (r.problems.empty() ? "" : r.problems[0].message);
    }
    studio::CheckResult a = studio::checkDatafile(build(animationChunks()), studio::DatafileRole::kAnimation);
    EXPECT_TRUE(a.sound()) << (a.problems.empty() ? "" : a.problems[0].message);
    // A file without chunks is sound only because this role asks for no particular set of them.
    EXPECT_TRUE(studio::checkDatafile(build({}), studio::DatafileRole::kAny).sound());
}

TEST(CheckDatafile, RolesFromNameAndShape) {
    // The folder and the letter case must not matter to the role.
    EXPECT_EQ(studio::roleFromName("out/LUMORIX.DAT"), studio::DatafileRole::kMain);
    EXPECT_EQ(studio::roleFromName("lumorix8.dat"), studio::DatafileRole::kAnimation);
    EXPECT_EQ(studio::roleFromName("lumorix9.dat"), studio::DatafileRole::kAny);
    EXPECT_EQ(studio::guessRole(studio::readDatafileLayout(build(mainChunks()))), studio::DatafileRole::kMain);
    EXPECT_EQ(studio::guessRole(studio::readDatafileLayout(build(animationChunks()))),
              studio::DatafileRole::kAnimation);
}

TEST(ChunkLook, TellsTheKinds) {
    struct Case {
        Bytes chunk;
        studio::ChunkLook look;
    };
    // The 768 bytes of 200 have a colour table's size but values above 63, so size alone must not
    // decide the kind.
    std::vector<Case> cases = {{pictureChunk(9), studio::ChunkLook::kPicture},
                               {frameChunk(9), studio::ChunkLook::kFrame},
                               {voiceChunk(300), studio::ChunkLook::kVoice},
                               {fontChunk(), studio::ChunkLook::kFont},
                               {colourTable(), studio::ChunkLook::kColourTable},
                               {Bytes{}, studio::ChunkLook::kEmpty},
                               {studio::textsChunk(texts()), studio::ChunkLook::kTexts},
                               {Bytes(768, 200), studio::ChunkLook::kUnknown},
                               {Bytes(3000, 0x41), studio::ChunkLook::kUnknown}};
    for (auto& c : cases)
        EXPECT_EQ(studio::classifyChunk(c.chunk.data(), c.chunk.size()), c.look)
            << studio::describeChunk(c.chunk.data(), c.chunk.size());
    // 10000 samples at 10000 Hz make the 1.00 s expected below.
    Bytes v = voiceChunk(10000);
    EXPECT_EQ(studio::describeChunk(v.data(), v.size()),
              "voice data: 1 x 1 sound, 1 x 0 end; 10000 Hz, 8-bit mono, 1.00 s");
}

// One fault each, and the chunk and file offset the check must name.
struct FaultCase {
    const char* name;
    bool animation;
    // Damages the chunks (before building) or the built file (after).
    std::function<void(std::vector<studio::Chunk>&)> damageChunks;
    // Either damage function may be null and is then skipped. This one also gets the chunks, so
    // that it can place its damage with offsetOf.
    std::function<void(Bytes&, const std::vector<studio::Chunk>&)> damageFile;
    int chunk;
    // Called with the damaged chunks, because damage can change a size and with it the start of
    // the chunks behind.
    std::function<uint64_t(const std::vector<studio::Chunk>&)> offset;
    const char* words;
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, IsNamedWithChunkAndOffset) {
    const FaultCase& c = GetParam();
    auto chunks = c.animation ? animationChunks() : mainChunks();
    if (c.damageChunks) c.damageChunks(chunks);
    Bytes file = build(chunks);
    if (c.damageFile) c.damageFile(file, chunks);
    studio::CheckResult r =
        studio::checkDatafile(file, c.animation ? studio::DatafileRole::kAnimation : studio::DatafileRole::kMain);
    ASSERT_FALSE(r.sound());
    uint64_t want = c.offset(chunks);
    bool found = false;
    // One problem must match in chunk, offset and words together. Further problems are allowed, so
    // a case does not fix how many its damage causes.
    for (auto& p : r.problems)
        found = found || (p.chunk == c.chunk && p.offset == want && p.message.find(c.words) != std::string::npos);
    std::string all;
    for (auto& p : r.problems)
        all += "\n  chunk " + std::to_string(p.chunk) + " @" + std::to_string(p.offset) + ": " + p.message;
    EXPECT_TRUE(found) << "want chunk " << c.chunk << " @" << want << " '" << c.words << "', got:" << all;
}

using Chunks = std::vector<studio::Chunk>;
uint64_t at(uint64_t o) { return o; }

// The chunk with its stream replaced by `runs` runs of five pixels (after
// `start` bytes kept from its head), its palette kept.
Bytes withStream(const Bytes& chunk, size_t start, size_t runs) {
    Bytes out(chunk.begin(), chunk.begin() + long(start));
    for (size_t i = 0; i < runs; ++i) {
        // The low six bits of 0xC5 give the run's length, 5, and the next byte is the pixel value,
        // so each run takes two bytes.
        out.push_back(0xC5);
        out.push_back(7);
    }
    out.insert(out.end(), chunk.end() - 767, chunk.end());
    return out;
}

// Offsets follow from the damage. PictureStreamShort keeps 1 byte and adds 100 runs, so the
// palette begins at 1 + 200 = 201. In the texts, scene 2 has its effect at 24, line count at 25,
// row at 26, length at 27 and characters from 28. A cut at 30 therefore leaves two of seven
// characters and is reported at 28, where they start.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(
        FaultCase{"Signature", false, nullptr, [](Bytes& f, const Chunks&) { f[13] = 'd'; }, 0,
                  [](const Chunks&) { return at(13); }, "signature"},
        FaultCase{"CountAbove200", false, nullptr, [](Bytes& f, const Chunks&) { f[40] = 201; }, 0,
                  [](const Chunks&) { return at(40); }, "201"},
        FaultCase{"CutInsideChunk7", false, nullptr,
                  [](Bytes& f, const Chunks& c) { f.resize(size_t(offsetOf(c, 7) + 10)); }, 7,
                  [](const Chunks& c) { return offsetOf(c, 7) + 10; }, "error 100"},
        FaultCase{"CutInsideSizeTable", false, nullptr, [](Bytes& f, const Chunks&) { f.resize(50); }, 0,
                  [](const Chunks&) { return at(50); }, "size table"},
        FaultCase{"TooFewChunks", false, [](Chunks& c) { c.resize(9); }, nullptr, 0,
                  [](const Chunks&) { return at(40); }, "1 to 12"},
        FaultCase{"PictureStreamShort", false, [](Chunks& c) { c[1] = withStream(c[1], 1, 100); }, nullptr, 2,
                  [](const Chunks& c) { return offsetOf(c, 2) + 201; }, "reaches the palette"},
        FaultCase{"EmptyPicture", false, [](Chunks& c) { c[9].clear(); }, nullptr, 10,
                  [](const Chunks& c) { return offsetOf(c, 10); }, "at least 768"},
        FaultCase{"VoiceWithoutEnd", false, [](Chunks& c) { c[5].pop_back(); }, nullptr, 6,
                  [](const Chunks& c) { return offsetOf(c, 6) + c[5].size(); }, "end block"},
        FaultCase{"VoiceBlockTooLong", false, [](Chunks& c) { c[4][3] = 9; }, nullptr, 5,
                  [](const Chunks& c) { return offsetOf(c, 5); }, "claims"},
        FaultCase{"VoiceFileHeader", false,
                  [](Chunks& c) {
                      const char h[] = "Creative Voice File\x1A";
                      // The array holds 21 bytes with its terminating zero; stopping at 20 leaves
                      // that out.
                      c[6].insert(c[6].begin(), h, h + 20);
                  },
                  nullptr, 7, [](const Chunks& c) { return offsetOf(c, 7); }, "header"},
        FaultCase{"FontSize", false, [](Chunks& c) { c[7].resize(34000); }, nullptr, 8,
                  [](const Chunks& c) { return offsetOf(c, 8); }, "34692"},
        FaultCase{"ColourAbove63", false, [](Chunks& c) { c[8][10] = 200; }, nullptr, 9,
                  [](const Chunks& c) { return offsetOf(c, 9) + 10; }, "0..63"},
        // The texts: 20 bytes of scene 1's scroller (effect, count, row,
        // length, 20 characters), then a line of 2 + 7 bytes for each
        // of the other scenes.
        FaultCase{"TextsCutInsideACaption", false, [](Chunks& c) { c[11].resize(30); }, nullptr, 12,
                  [](const Chunks& c) { return offsetOf(c, 12) + 28; }, "ends inside scene 2's caption"},
        FaultCase{"TextsUnknownEffect", false, [](Chunks& c) { c[11][24] = 7; }, nullptr, 12,
                  [](const Chunks& c) { return offsetOf(c, 12) + 24; }, "scene 2's caption has effect 7"},
        FaultCase{"TextsOutsideTheFont", false, [](Chunks& c) { c[11][30] = 'e'; }, nullptr, 12,
                  [](const Chunks& c) { return offsetOf(c, 12); }, "scene 2, caption line 1 has code 101"},
        FaultCase{"TextsOffTheRows", false, [](Chunks& c) { c[11][26] = 7; }, nullptr, 12,
                  [](const Chunks& c) { return offsetOf(c, 12); }, "caption line 1 is in row 7"},
        FaultCase{"FrameRunIntoPalette", true,
                  [](Chunks& c) {
                      c[2] = withStream(c[2], 0, 50);
                      // The 50 runs fill bytes 0 to 99, so this lone run byte lands at 100, just
                      // before the palette, and the value it needs would be the palette's first
                      // byte.
                      c[2].insert(c[2].end() - 767, 0xC4);
                  },
                  nullptr, 3, [](const Chunks& c) { return offsetOf(c, 3) + 100; }, "takes its value from the palette"},
        FaultCase{"AnimationWithoutSample", true, [](Chunks& c) { c.pop_back(); }, nullptr, 0,
                  [](const Chunks&) { return at(40); }, "1 to 31"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckDatafile, EveryFaultOfADamagedFileIsReported) {
    auto chunks = mainChunks();
    // Keeps 500 bytes from the head and the 767 of the palette, which leaves far too short a
    // stream for 64000 pixels.
    chunks[0].erase(chunks[0].begin() + 500, chunks[0].end() - 767);
    chunks[8][0] = 64;
    chunks[10].pop_back();
    chunks[11][5] = 'x';
    studio::CheckResult r = studio::checkDatafile(build(chunks), studio::DatafileRole::kMain);
    std::vector<int> faulty;
    for (auto& p : r.problems) faulty.push_back(p.chunk);
    // Exactly one problem for each damaged chunk, in file order: a fault must neither stop the
    // check nor spill over into sound chunks.
    EXPECT_EQ(faulty, (std::vector<int>{1, 9, 11, 12}));
}

TEST(CheckDatafile, OddButHarmlessIsANoteNotAProblem) {
    auto chunks = mainChunks();
    chunks[11].push_back(0);  // after the credits
    Bytes file = build(chunks);
    file[39] = 'X';
    file.push_back(0);
    studio::CheckResult r = studio::checkDatafile(file, studio::DatafileRole::kMain);
    EXPECT_TRUE(r.sound());
    ASSERT_EQ(r.notes.size(), 3u);
    EXPECT_EQ(r.notes[0].offset, 39u);
    // The byte appended to the file is its last one, and the extra byte of chunk 12 sits just
    // before it, hence size - 1 here and size - 2 below.
    EXPECT_EQ(r.notes[1].offset, file.size() - 1);
    EXPECT_EQ(r.notes[2].chunk, 12);
    EXPECT_EQ(r.notes[2].offset, file.size() - 2);
    EXPECT_EQ(r.notes[2].message, "1 byte after the credits is never read");
}

}  // namespace
