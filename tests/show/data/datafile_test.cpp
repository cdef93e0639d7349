#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "show/base/byte_file.h"
#include "show/base/fatal.h"
#include "show/data/datafile.h"
#include "show_support/test_machine.h"

using testing_support::TestMachine;

namespace {

// A fatal error ends the run with this base plus the error's number, while a run-time error gives
// its bare number, such as 100.
constexpr int kRebootStatus = pc::exitStatus::kRebootBase;
constexpr int kBadDatafileStatus = kRebootStatus + show::fatal::kBadDatafile;
constexpr int kNotEnoughRamStatus = kRebootStatus + show::fatal::kNotEnoughRam;
// The status of a run whose body returned without ending the program.
constexpr int kStillRunning = -1;

std::vector<uint8_t> signature() {
    return std::vector<uint8_t>(formats::kDatafileSignature, formats::kDatafileSignature + 40);
}

// A datafile with chunks of the given sizes; chunk k holds bytes (k * 31 + i) mod 251.
std::vector<uint8_t> datafile(const std::vector<uint32_t>& sizes) {
    // The layout is 40 signature bytes, one count byte, two bytes per chunk size, then the data.
    // Three chunks put the first data byte at 40 + 1 + 3 * 2 = 47.
    std::vector<uint8_t> out = signature();
    out.push_back(uint8_t(sizes.size()));
    for (uint32_t s : sizes) {
        // Sizes are stored low byte first, so a chunk holds at most 65535 bytes.
        out.push_back(uint8_t(s));
        out.push_back(uint8_t(s >> 8));
    }
    // Chunks are numbered from 1, as chunkOffset and readChunk number them.
    for (size_t k = 1; k <= sizes.size(); ++k)
        for (uint32_t i = 0; i < sizes[k - 1]; ++i) out.push_back(uint8_t((k * 31 + i) % 251));
    return out;
}

std::vector<uint8_t> chunkContents(size_t k, uint32_t size) {
    std::vector<uint8_t> out(size);
    // Must stay the same formula as in datafile(). The start value depends on k, so bytes read
    // from a neighbouring chunk are noticed.
    for (uint32_t i = 0; i < size; ++i) out[i] = uint8_t((k * 31 + i) % 251);
    return out;
}

std::vector<uint8_t> blockBytes(pc::Machine& m, const show::ChunkBlock& b) {
    std::vector<uint8_t> out(b.size);
    m.memory().readBlock(b.data.linear(), out.data(), b.size);
    return out;
}

// A machine whose fatal error screen gets its key.
struct DatafileTest : ::testing::Test {
    TestMachine t;
    DatafileTest() { t.type({"Enter"}); }
};

TEST_F(DatafileTest, ChunksLieEndToEndAfterTheSizeTable) {
    t.writeFile("lumorix.dat", datafile({1000, 2000, 3000}));
    auto end = t.run([&] {
        show::openDatafile("lumorix.dat");
        EXPECT_EQ(show::datafile.chunkCount, 3);
        EXPECT_EQ(show::chunkOffset(1), 47u);
        EXPECT_EQ(show::chunkOffset(2), 1047u);
        EXPECT_EQ(show::chunkOffset(3), 3047u);
        // Any order: each read positions the file itself.
        for (uint8_t k : {3, 1, 2, 3}) {
            show::ChunkBlock b = show::readChunk(k);
            EXPECT_EQ(b.size, show::datafile.chunkSizes[k - 1]);
            EXPECT_EQ(blockBytes(t.m(), b), chunkContents(k, b.size)) << "chunk " << int(k);
            // The block is given back with the size it was read with; the heap must hold no blocks
            // at the end.
            t.m().freeMem(b.data, b.size);
        }
        show::closeDatafile();
    });
    EXPECT_EQ(end.status, kStillRunning) << end.message;
    EXPECT_EQ(t.m().heap().blockCount(), 0u);
}

TEST_F(DatafileTest, OffsetsBeyond64KbAreReached) {
    t.writeFile("lumorix1.dat", datafile({65535, 65535, 40000, 17}));
    t.run([&] {
        show::openDatafile("lumorix1.dat");
        // The header takes 41 + 4 * 2 = 49 bytes, and chunk 4 starts at 171119, far beyond what 16
        // bits can hold.
        EXPECT_EQ(show::chunkOffset(4), 49u + 65535u * 2 + 40000u);
        // Reading chunk 4 before chunk 3 makes the file position go backwards, also above 64 KB.
        for (uint8_t k : {4, 3}) {
            show::ChunkBlock b = show::readChunk(k);
            EXPECT_EQ(blockBytes(t.m(), b), chunkContents(k, b.size)) << "chunk " << int(k);
        }
    });
}

struct SignatureCase {
    const char* name;
    int position;  // byte changed, -1 for none
    char value;
    int status;
};

class SignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureTest, ThirtyNineBytesAreCompared) {
    TestMachine t;
    t.type({"Enter"});
    std::vector<uint8_t> file = datafile({5});
    // Only this one byte differs from a valid file, so the outcome depends on it alone.
    if (GetParam().position >= 0) file[size_t(GetParam().position)] = uint8_t(GetParam().value);
    t.writeFile("lumorix.dat", file);
    auto end = t.run([] { show::openDatafile("lumorix.dat"); });
    EXPECT_EQ(end.status, GetParam().status);
    if (GetParam().status == kBadDatafileStatus) {
        auto lines = t.screenLines();
        EXPECT_NE(lines[0].find("Error (2): Bad or missing data file"), std::string::npos) << lines[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, SignatureTest,
                         ::testing::Values(SignatureCase{"Intact", -1, 0, kStillRunning},
                                           SignatureCase{"FortiethByteNotSpace", 39, 'X', kStillRunning},
                                           SignatureCase{"FortiethByteZero", 39, 0, kStillRunning},
                                           SignatureCase{"FirstLetterLowerCase", 0, 'c', kBadDatafileStatus},
                                           SignatureCase{"LetterCaseInside", 13, 'd', kBadDatafileStatus},
                                           SignatureCase{"ThirtyNinthByte", 38, 'X', kBadDatafileStatus}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatafileTest, EmptyDatafileOpensWithDataAt41) {
    t.writeFile("lumorix.dat", datafile({}));
    auto end = t.run([&] {
        show::openDatafile("lumorix.dat");
        EXPECT_EQ(show::datafile.chunkCount, 0);
        // With no size table the data would start right after the count byte, 40 + 1. The offset
        // can be asked for although there is no chunk 1.
        EXPECT_EQ(show::chunkOffset(1), 41u);
        show::closeDatafile();
    });
    EXPECT_EQ(end.status, kStillRunning);
}

TEST_F(DatafileTest, MissingOrUnopenableFileIsError2) {
    // A directory of that name exists but cannot be opened as a file.
    std::filesystem::create_directory(t.dir() / "lumorix.dat");
    auto end = t.run([] { show::openDatafile("lumorix.dat"); });
    EXPECT_EQ(end.status, kBadDatafileStatus);

    // The first machine's run has ended, so the case of a missing file gets a machine of its own.
    TestMachine t2;
    t2.type({"Enter"});
    EXPECT_EQ(t2.run([] { show::openDatafile("lumorix5.dat"); }).status, kBadDatafileStatus);
}

TEST(FileExists, AnswersWithoutLeavingAnError) {
    TestMachine t;
    std::filesystem::create_directory(t.dir() / "folder");
    t.writeFile("there.txt", {1, 2, 3});
    auto end = t.run([&] {
        EXPECT_FALSE(show::fileExists("missing.dat"));
        EXPECT_FALSE(show::fileExists("folder"));
        EXPECT_TRUE(show::fileExists("there.txt"));
        EXPECT_TRUE(show::fileExists("THERE.TXT"));
        // A check for existence must not leave a file open, whether it found one or not.
        EXPECT_EQ(t.m().dos().openCount(), 0);
    });
    EXPECT_EQ(end.status, kStillRunning);
}

// A count the size table has no room for, and chunk numbers the file does not
// have, end the run with error 2.
struct RefusedCase {
    const char* name;
    unsigned count;
    int chunk;  // read after opening; -1: none
};

class RefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTest, EndsWithError2) {
    TestMachine t;
    t.type({"Enter"});
    // Every chunk has 3 bytes; just the number of chunks matters here.
    std::vector<uint32_t> sizes(GetParam().count, 3);
    t.writeFile("lumorix.dat", datafile(sizes));
    uint32_t heapBefore = 0;
    auto end = t.run([&] {
        show::openDatafile("lumorix.dat");
        // Not reached when the open itself ends the run, which is why the heap is compared only
        // for the cases that read a chunk.
        heapBefore = t.m().heap().totalFree();
        if (GetParam().chunk >= 0) show::readChunk(uint8_t(GetParam().chunk));
    });
    EXPECT_EQ(end.status, kBadDatafileStatus);
    if (GetParam().chunk >= 0) {
        // A refused chunk number must take nothing from the heap.
        EXPECT_EQ(t.m().heap().totalFree(), heapBefore);
    }
}

// The first two counts lie above the 200 that the table accepts. In the others the open succeeds
// and the chunk number is wrong: 0, one above the count, or 1 in a file without chunks.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedTest,
                         ::testing::Values(RefusedCase{"Count201", 201, -1}, RefusedCase{"Count255", 255, -1},
                                           RefusedCase{"ChunkZero", 3, 0}, RefusedCase{"ChunkAboveCount", 3, 4},
                                           RefusedCase{"AnyChunkOfEmptyFile", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatafileTest, TwoHundredChunksAreAccepted) {
    std::vector<uint32_t> sizes(200);
    // Sizes 1 to 200 put 19900 data bytes before the last chunk, so an error in adding up any
    // earlier size would shift what is read.
    std::iota(sizes.begin(), sizes.end(), 1u);
    t.writeFile("lumorix.dat", datafile(sizes));
    auto end = t.run([&] {
        show::openDatafile("lumorix.dat");
        show::ChunkBlock b = show::readChunk(200);
        EXPECT_EQ(b.size, 200);
        EXPECT_EQ(blockBytes(t.m(), b), chunkContents(200, 200));
    });
    EXPECT_EQ(end.status, kStillRunning);
}

// The heap left with a largest free block of exactly `free` bytes.
void leaveLargestFree(pc::Machine& m, uint32_t free) { m.getMem(m.heap().largestFree() - free); }

TEST_F(DatafileTest, ChunkAsLargeAsTheLargestFreeBlockIsRead) {
    t.writeFile("lumorix.dat", datafile({40000}));
    auto end = t.run([&] {
        show::openDatafile("lumorix.dat");
        // Done after the open, so that anything the open takes from the heap is already gone. The
        // helper allocates all but the given number of bytes of the largest free block, which is
        // exact as long as no other free block is larger than that.
        leaveLargestFree(t.m(), 40000);
        show::ChunkBlock b = show::readChunk(1);
        EXPECT_EQ(blockBytes(t.m(), b), chunkContents(1, 40000));
        EXPECT_EQ(t.m().heap().largestFree(), 0u);
    });
    EXPECT_EQ(end.status, kStillRunning);
}

TEST_F(DatafileTest, OneByteMoreIsError1WithNothingAllocated) {
    t.writeFile("lumorix.dat", datafile({40001}));
    size_t blocks = 0;
    auto end = t.run([&] {
        show::openDatafile("lumorix.dat");
        leaveLargestFree(t.m(), 40000);
        blocks = t.m().heap().blockCount();
        show::readChunk(1);
    });
    EXPECT_EQ(end.status, kNotEnoughRamStatus);
    EXPECT_EQ(t.m().heap().blockCount(), blocks);
    EXPECT_NE(t.screenLines()[0].find("Error (1): Not enough RAM. (try removing some TSR programs) "),
              std::string::npos);
}

TEST_F(DatafileTest, EmptyChunkIsABlockFreedWithSizeZero) {
    t.writeFile("lumorix.dat", datafile({4, 0, 4}));
    auto end = t.run([&] {
        show::openDatafile("lumorix.dat");
        uint32_t before = t.m().heap().totalFree();
        show::ChunkBlock b = show::readChunk(2);
        EXPECT_EQ(b.size, 0);
        // Even a chunk of size 0 gets a real address, so callers can free it like any other block.
        EXPECT_FALSE(b.data.isNull());
        t.m().freeMem(b.data, b.size);
        EXPECT_EQ(t.m().heap().totalFree(), before);
        // The empty chunk does not move its successor: chunk 3 starts at 47 + 4 + 0 = 51.
        show::ChunkBlock c = show::readChunk(3);
        EXPECT_EQ(blockBytes(t.m(), c), chunkContents(3, 4));
    });
    EXPECT_EQ(end.status, kStillRunning) << end.message;
}

TEST_F(DatafileTest, EmptyChunkWithNoFreeMemoryIsError1) {
    t.writeFile("lumorix.dat", datafile({0}));
    auto end = t.run([&] {
        show::openDatafile("lumorix.dat");
        // With nothing free, even a request for an empty chunk must fail.
        leaveLargestFree(t.m(), 0);
        show::readChunk(1);
    });
    EXPECT_EQ(end.status, kNotEnoughRamStatus);
}

// A datafile that ends early: at the open when the header is cut, at the read
// of the chunk that is cut. Run-time error 100, no restart.
struct CutCase {
    const char* name;
    size_t keep;  // bytes of the file kept
    int chunk;    // read after opening; 0: none
    bool opens;
};

class CutShortTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutShortTest, ShortReadIsRuntimeError100) {
    TestMachine t;
    std::vector<uint8_t> file = datafile({1000, 2000, 3000});
    // Cuts the file without touching its size table, which goes on promising the full chunks.
    file.resize(GetParam().keep);
    t.writeFile("lumorix.dat", file);
    bool opened = false;
    auto end = t.run([&] {
        show::openDatafile("lumorix.dat");
        // Stays false when openDatafile ends the run, which tells a cut header from a cut chunk.
        opened = true;
        // Reads the chunks in order; those before the last one are complete and must not fail.
        for (int k = 1; k <= GetParam().chunk; ++k) show::readChunk(uint8_t(k));
    });
    EXPECT_EQ(opened, GetParam().opens);
    EXPECT_EQ(end.status, 100);
    bool shown = false;
    // The message may stand on any screen line, so all of them are searched.
    for (auto& line : t.screenLines()) shown = shown || line.find("Runtime error 100 at ") != std::string::npos;
    EXPECT_TRUE(shown);
}

// The header takes 47 bytes. 40 keeps the whole signature but no count, and 44 ends in the middle
// of the second size. The fourth case lacks just the last byte of chunk 2, and the fifth keeps 100
// of chunk 3's 3000 bytes.
INSTANTIATE_TEST_SUITE_P(Cases, CutShortTest,
                         ::testing::Values(CutCase{"InsideSignature", 20, 0, false},
                                           CutCase{"BeforeCount", 40, 0, false},
                                           CutCase{"InsideSizeTable", 44, 0, false},
                                           CutCase{"InsideSecondChunk", 47 + 1000 + 1999, 2, true},
                                           CutCase{"InsideLastChunk", 47 + 3000 + 100, 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatafileTest, ReopeningAfterCloseReadsTheNewFile) {
    t.writeFile("lumorix.dat", datafile({10, 20}));
    t.writeFile("lumorix2.dat", datafile({30}));
    auto end = t.run([&] {
        show::openDatafile("lumorix.dat");
        show::closeDatafile();
        // The table stays until the next open overwrites it.
        EXPECT_EQ(show::datafile.chunkCount, 2);
        show::openDatafile("lumorix2.dat");
        EXPECT_EQ(show::datafile.chunkCount, 1);
        show::ChunkBlock b = show::readChunk(1);
        // Chunk 1 begins with the same bytes in both files, so it is the length of 30 instead of
        // 10 that proves the new file was read.
        EXPECT_EQ(blockBytes(t.m(), b), chunkContents(1, 30));
        show::closeDatafile();
        EXPECT_EQ(t.m().dos().openCount(), 0);
    });
    EXPECT_EQ(end.status, kStillRunning);
}

}  // namespace
