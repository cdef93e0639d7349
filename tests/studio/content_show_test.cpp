// The show's datafiles as `lumorix-studio build` makes them from content/: the
// chunk roles and sizes, the palette rules, seamless music, the heap budget,
// and the same bytes from one render at a time as from many.
//
// The checks run on the datafiles that the build tree made at build time when
// they are there (the real renders), else on a quick build (tiny renders scaled
// up) made here. Both need POV-Ray; without it the tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "content/loudness.h"
#include "content/music.h"
#include "content/povray.h"
#include "content/show_build.h"
#include "content/captions.h"
#include "content_support.h"
#include "lib/datafile_check.h"
#include "lib/datafile_reader.h"
#include "lib/datafile_writer.h"
#include "lib/rle_decode.h"
#include "lib/text_colour.h"
#include "lib/voice_data.h"

namespace studio {
namespace {

namespace fs = std::filesystem;

using content_test::kContent;
using content_test::scratch;
using content_test::slurp;

const std::vector<std::string> kFiles = {"lumorix.dat",  "lumorix1.dat", "lumorix2.dat", "lumorix3.dat",
                                         "lumorix4.dat", "lumorix5.dat", "lumorix6.dat", "lumorix7.dat",
                                         "lumorix8.dat", "CT-VOICE.DRV"};

bool havePovray() {
    std::string error;
    return bool(findPovray(error));
}

bool build(const fs::path& out, const fs::path& cache, int parallel, std::vector<int> scenes, bool main,
           std::string& log) {
    BuildOptions o;
    o.outDir = out.string();
    o.cacheDir = cache.string();
    o.parallel = parallel;
    o.scenes = std::move(scenes);
    o.mainDatafile = main;
    return content_test::quickBuild(o, log);
}

// The show's datafiles: from the build tree, or a quick build made once.
class ContentShow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!havePovray()) return;
        fs::path built = fs::path(LUMORIX_BINARY_DIR) / "content" / "show";
        bool complete = true;
        for (auto& f : kFiles) complete = complete && fs::exists(built / f);
        if (complete) {
            dir_ = built;
            return;
        }
        dir_ = scratch("show");
        std::string log;
        if (!build(dir_, scratch("cache"), 0, {1, 2, 3, 4, 5, 6, 7, 8}, true, log)) {
            ADD_FAILURE() << log;
            dir_.clear();
        }
    }
    void SetUp() override {
        if (!havePovray()) GTEST_SKIP() << "povray is not on PATH";
        if (dir_.empty()) GTEST_FAIL() << "no datafiles were made";
    }
    static DatafileLayout layoutOf(const std::vector<uint8_t>& file) { return readDatafileLayout(file); }
    static fs::path dir_;
};
fs::path ContentShow::dir_;

TEST_F(ContentShow, EveryDatafilePassesTheCheckWithItsRole) {
    for (int k = 0; k <= 8; ++k) {
        std::string name = k ? "lumorix" + std::to_string(k) + ".dat" : "lumorix.dat";
        auto bytes = slurp(dir_ / name);
        CheckResult r = checkDatafile(bytes, k ? DatafileRole::kAnimation : DatafileRole::kMain);
        EXPECT_TRUE(r.sound()) << name << ": " << (r.problems.empty() ? "" : r.problems[0].message);
        unsigned want = k == 0 ? 12 : (k == 2 ? 32 : 31);
        EXPECT_EQ(r.layout.count, want) << name;
    }
    auto drv = slurp(dir_ / "CT-VOICE.DRV");
    EXPECT_EQ(drv, driverImage());
}

TEST_F(ContentShow, MainDatafileChunksHaveTheirRolesAndSizes) {
    auto file = slurp(dir_ / "lumorix.dat");
    DatafileLayout d = layoutOf(file);
    ASSERT_EQ(d.count, 12u);
    // The words, as content/texts.txt has them.
    std::string error;
    auto texts = readShowTexts(kContent + "/texts.txt", "texts.txt", error);
    ASSERT_TRUE(texts) << error;
    const ChunkEntry& words = d.chunks[11];
    EXPECT_EQ(std::vector<uint8_t>(chunkBytes(file, words), chunkBytes(file, words) + words.size), textsChunk(*texts));
    EXPECT_EQ(d.chunks[7].size, 34692u);  // the font
    EXPECT_EQ(d.chunks[8].size, 768u);    // its colours
    const uint8_t* colours = chunkBytes(file, d.chunks[8]);
    EXPECT_EQ(colours[0] | colours[1] | colours[2], 0) << "font colour 0 is black";
    for (int i = 0; i < 96; ++i) EXPECT_LE(colours[i], 63);
    const uint8_t* font = chunkBytes(file, d.chunks[7]);
    for (int i = 0; i < 588; ++i) ASSERT_EQ(font[i], 0) << "the space is empty";
    for (int i = 0; i < 34692; ++i) ASSERT_LE(font[i], 31);

    for (int k : {1, 2, 3, 4, 10}) {
        const ChunkEntry& c = d.chunks[size_t(k - 1)];
        ASSERT_LE(c.size, 65535u);
        DecodedChunk pic = decodePictureChunk(chunkBytes(file, c), c.size);
        ASSERT_TRUE(pic.complete()) << "chunk " << k;
        // Colours are ordered by use: the most frequent ones lie below C0h.
        std::vector<size_t> uses(256, 0);
        for (uint8_t p : pic.image.pixels) ++uses[p];
        size_t below = 0;
        for (int e = 0; e < 0xC0; ++e) below += uses[size_t(e)];
        EXPECT_GT(below, 64000u * 8 / 10) << "chunk " << k;
        if (k == 1) {
            // Title 1 is seen through entries 0-40, and 255 as white.
            for (int e = 41; e < 255; ++e) EXPECT_EQ(uses[size_t(e)], 0u) << "entry " << e;
            EXPECT_GT(uses[255], 100u) << "the white accent";
        }
        if (k == 10) {
            for (int i = 0; i < 96; ++i) EXPECT_EQ(pic.palette[size_t(i)], colours[i]) << "closing palette byte " << i;
            for (int y = 41; y <= 159; ++y)
                for (int x = 0; x < 320; ++x) ASSERT_EQ(pic.image.pixels[size_t(y) * 320 + size_t(x)], 0);
        }
    }
}

// A run-time stop's message is drawn by the BIOS in colour 7 on cells of colour
// 0. In every palette the show can have in force while it reads its datafiles
// (the titles, the loading background, the closing picture, and the font's
// colours, which are colours 0-31 of every animation and of the credits)
// colour 7 is light, of relative luminance 0.6 or more, stands out from colour
// 0 by a contrast of 4.5:1 or more (WCAG 2), and no colour of the entries the
// palette shows is lighter.
TEST_F(ContentShow, ColourSevenIsLightInEveryPaletteTheShowReadsUnder) {
    auto file = slurp(dir_ / "lumorix.dat");
    DatafileLayout d = layoutOf(file);
    ASSERT_EQ(d.count, 12u);
    struct Palette {
        int chunk;
        int lastShown;  // entries 0..lastShown show (title 1: 0-40 while it fades in)
    };
    for (auto [k, lastShown] :
         {Palette{1, 40}, Palette{2, 255}, Palette{3, 255}, Palette{4, 255}, Palette{10, 255}, Palette{9, 31}}) {
        SCOPED_TRACE("chunk " + std::to_string(k));
        const ChunkEntry& c = d.chunks[size_t(k - 1)];
        Palette6 palette{};
        std::vector<uint8_t> entriesShown;
        if (k == 9) {
            std::copy_n(chunkBytes(file, c), 768, palette.begin());
            for (int e = 0; e <= lastShown; ++e) entriesShown.push_back(uint8_t(e));
        } else {
            DecodedChunk pic = decodePictureChunk(chunkBytes(file, c), c.size);
            ASSERT_TRUE(pic.complete());
            palette = pic.palette;
            entriesShown = pic.image.pixels;
        }
        const double text = entryLuminance(palette, 7), background = entryLuminance(palette, 0);
        std::cout << "chunk " << k << ": colour 7 at luminance " << text << ", contrast "
                  << contrastRatio(text, background) << ":1 with colour 0\n";
        EXPECT_GE(text, 0.6);
        EXPECT_GE(contrastRatio(text, background), 4.5);
        int lightest = 7;
        for (uint8_t e : entriesShown)
            if (e <= lastShown && entryLuminance(palette, e) > entryLuminance(palette, lightest)) lightest = e;
        EXPECT_EQ(lightest, 7) << "entry " << lightest << " is lighter, " << entryLuminance(palette, lightest);
    }
}

TEST_F(ContentShow, AnimationsShareOnePaletteAboveTheFontColours) {
    for (int s = 1; s <= 8; ++s) {
        auto file = slurp(dir_ / ("lumorix" + std::to_string(s) + ".dat"));
        DatafileLayout d = layoutOf(file);
        ASSERT_GE(d.count, 31u);
        Palette6 first{};
        std::vector<uint8_t> previous;
        int identical = 0;
        for (int k = 0; k < 30; ++k) {
            DecodedChunk f = decodeFrameChunk(chunkBytes(file, d.chunks[size_t(k)]), d.chunks[size_t(k)].size);
            ASSERT_TRUE(f.complete()) << "scene " << s << " frame " << k + 1;
            if (k == 0) first = f.palette;
            ASSERT_EQ(f.palette, first) << "scene " << s << " frame " << k + 1;
            for (size_t i = 0; i < f.image.pixels.size(); ++i)
                if (i % 150) {
                    ASSERT_GE(f.image.pixels[i], 32) << "scene " << s << " frame " << k + 1;
                }
            identical += f.image.pixels == previous;
            previous = f.image.pixels;
        }
        EXPECT_LT(identical, 3) << "scene " << s << " hardly moves";
    }
}

// The samples the show plays alone loop inside the voice driver (an endless
// repeat) and join without a step; the alternating parts start and end in
// silence; each has the loudness its score asks for, no DC and no clipping.
TEST_F(ContentShow, MusicLoopsJoinThemselvesAtTheirLoudness) {
    struct Sample {
        std::string file;
        int chunk;
        bool loops;
        std::string piece;  // its source under content/music
    };
    std::vector<Sample> samples = {{"lumorix.dat", 5, false, "opening"},
                                   {"lumorix.dat", 6, false, "opening"},
                                   {"lumorix.dat", 7, true, "loading"},
                                   {"lumorix.dat", 11, true, "closing"},
                                   {"lumorix2.dat", 32, false, "scene2"}};
    for (int s = 1; s <= 8; ++s)
        samples.push_back({"lumorix" + std::to_string(s) + ".dat", 31, s != 2, "scene" + std::to_string(s)});
    for (auto& smp : samples) {
        SCOPED_TRACE(smp.file + " chunk " + std::to_string(smp.chunk));
        auto file = slurp(dir_ / smp.file);
        DatafileLayout d = layoutOf(file);
        const ChunkEntry& c = d.chunks[size_t(smp.chunk - 1)];
        ASSERT_LE(c.size, 65535u);
        const uint8_t* bytes = chunkBytes(file, c);
        std::string error;
        auto pcm = readVoiceBlocks({bytes, c.size}, error);
        ASSERT_TRUE(pcm) << error;
        EXPECT_NEAR(pcm->rateHz, 10000, 1.0);
        std::vector<uint8_t> music = pcm->samples;
        if (smp.loops) {
            // Lead-in, then the loop in an endless repeat, which starts where
            // two neighbouring samples differ least.
            const size_t repeat = 4 + size_t(bytes[1] | (bytes[2] << 8));
            ASSERT_GT(c.size, repeat + 12);
            ASSERT_EQ(bytes[repeat], 6);
            EXPECT_EQ(bytes[repeat + 4] | (bytes[repeat + 5] << 8), 0xFFFF);
            music.assign(bytes + repeat + 12, bytes + c.size - 5);
            int inside = 0;
            for (size_t i = 1; i < music.size(); ++i)
                inside = std::max(inside, std::abs(int(music[i]) - int(music[i - 1])));
            EXPECT_LE(std::abs(int(music.front()) - int(music.back())), std::min(inside, 2)) << "the join has an edge";
        } else {
            EXPECT_LE(std::abs(int(music.front()) - 128), 2);
            EXPECT_LE(std::abs(int(music.back()) - 128), 1);
        }
        ASSERT_GT(music.size(), 10000u);
        std::vector<double> x;
        double mean = 0;
        for (int round = 0; round < (smp.loops ? 2 : 1); ++round)
            for (uint8_t v : music) {
                x.push_back((double(v) - 128) / 128);
                mean += v;
            }
        mean /= double(x.size());
        auto lufs = integratedLoudness(x, 10000);
        ASSERT_TRUE(lufs);
        auto source = readMusicSource(std::string(LUMORIX_SOURCE_DIR) + "/content/music/" + smp.piece + ".score",
                                      smp.loops ? 1 : 2, error);
        ASSERT_TRUE(source) << error;
        EXPECT_NEAR(*lufs, source->mastering.loudnessLufs, 0.5);
        EXPECT_NEAR(mean, 128.0, 0.5);
        auto [lo, hi] = std::minmax_element(music.begin(), music.end());
        EXPECT_GT(*lo, 0);
        EXPECT_LT(*hi, 255);
    }
}

TEST(ContentBuild, SameBytesFromOneRenderAtATimeAsFromMany) {
    if (!havePovray()) GTEST_SKIP() << "povray is not on PATH";
    // Scene 2 alone (it has two music parts) and the main datafile.
    fs::path a = scratch("one"), b = scratch("many"), cacheMany = scratch("cache-many");
    std::string log;
    ASSERT_TRUE(build(a, scratch("cache-one"), 1, {2}, true, log)) << log;
    ASSERT_TRUE(build(b, cacheMany, 8, {2}, true, log)) << log;
    for (auto name : {"lumorix.dat", "lumorix2.dat", "CT-VOICE.DRV"}) {
        auto x = slurp(a / name), y = slurp(b / name);
        ASSERT_FALSE(x.empty()) << name;
        EXPECT_EQ(x, y) << name << " differs";
    }
    EXPECT_FALSE(fs::exists(a / "lumorix1.dat"));
    // A rebuild from the cache renders nothing and writes the same bytes.
    auto before = slurp(a / "lumorix2.dat");
    ASSERT_TRUE(build(a, cacheMany, 8, {2}, false, log)) << log;
    EXPECT_NE(log.find("are in the render cache"), std::string::npos) << log;
    EXPECT_EQ(slurp(a / "lumorix2.dat"), before);
}

TEST(ContentBuild, MissingPovrayIsNamed) {
    const char* old = std::getenv("PATH");
    std::string saved = old ? old : "";
    setenv("PATH", scratch("empty-path").c_str(), 1);
    std::string error;
    bool found = bool(findPovray(error));
    setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(found);
    EXPECT_NE(error.find("'povray' is not on PATH"), std::string::npos) << error;
}

TEST(ContentBuild, SceneErrorsStopTheBuildWithPovraysMessage) {
    if (!havePovray()) GTEST_SKIP() << "povray is not on PATH";
    fs::path content = scratch("bad-content");
    fs::copy(kContent, content, fs::copy_options::recursive);
    {
        std::ofstream(content / "scenes" / "scene3.pov")
            << "#include \"lumorix.inc\"\nsphere { 0, 1 pigment { rgb <1, 0 } }\n";
    }
    BuildOptions o;
    o.contentDir = content.string();
    o.outDir = scratch("bad-out").string();
    o.cacheDir = scratch("bad-cache").string();
    o.quick = true;
    o.scenes = {3};
    o.mainDatafile = false;
    std::ostringstream progress;
    BuildSummary summary;
    std::string error;
    EXPECT_FALSE(buildShow(o, progress, summary, error));
    EXPECT_NE(error.find("POV-Ray failed on scene3"), std::string::npos) << error;
    EXPECT_NE(error.find("scene3.pov"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(fs::path(o.outDir) / "lumorix3.dat"));
}

}  // namespace
}  // namespace studio
