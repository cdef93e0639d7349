// The measures `lumorix-studio check FOLDER` takes of a show, on a show made
// here whose every figure is known: stripes that move two pixels a frame, a
// loop that jumps at its join, pixels on entry 255, captions over white and
// over black, tones of known pitch, pieces silent where the show cuts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "content/audio_measures.h"
#include "content/font_raster.h"
#include "content/music.h"
#include "content/show_measures.h"
#include "content/show_script.h"
#include "lib/datafile_writer.h"
#include "lib/rle.h"
#include "lib/texts_chunk.h"
#include "lib/voice_data.h"

namespace studio {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
constexpr double kPi = 3.14159265358979323846;

// A loop of a tone of 0.3 (a whole number of periods in 6 s) quantised as the
// studio quantises music, in the studio's looping chunk; or of one twice as
// loud cut off at 0.3, which makes harmonics (the third of 1550 Hz lies in the
// band's top).
Bytes ditheredTone(double hz, bool clipped = false) {
    std::vector<double> x(60000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::clamp((clipped ? 0.6 : 0.3) * std::sin(2 * kPi * hz * double(i) / 10000), -0.3, 0.3);
    MusicPart part;
    part.pcm = ditherTo8Bits(x, noiseShapingFilter(10000), 1);
    std::string error;
    auto chunk = musicChunk(part, 10000, true, error);
    EXPECT_TRUE(chunk) << error;
    return chunk.value_or(Bytes{});
}

// 8-bit samples of a tone for `seconds`, then silence up to `total` seconds.
Bytes tone(double hz, double seconds, double total) {
    Bytes pcm(size_t(total * 10000), 128);
    for (size_t i = 0; i < size_t(seconds * 10000); ++i)
        pcm[i] = uint8_t(std::lround(128 + 80 * std::sin(2 * kPi * hz * double(i) / 10000)));
    return pcm;
}

Bytes played(const Bytes& pcm) {
    std::string error;
    auto b = voiceBlocks(pcm, 10000, error);
    EXPECT_TRUE(b) << error;
    return b.value_or(Bytes{});
}

Bytes looped(const Bytes& pcm) {
    std::string error;
    auto b = loopingVoiceBlocks(Bytes(pcm.begin(), pcm.begin() + 30), Bytes(pcm.begin() + 30, pcm.end()), 10000, error);
    EXPECT_TRUE(b) << error;
    return b.value_or(Bytes{});
}

// A frame: index 40 all over, and where `stripes` is set, vertical stripes of
// 80 and 60 (10 pixels each, `period` apart in all) in rows 40..109, moved
// `shift` pixels to the right.
IndexedImage frame(bool stripes, int period, int shift, uint8_t background = 40) {
    IndexedImage f;
    f.width = f.height = 150;
    f.pixels.assign(150 * 150, background);
    if (stripes)
        for (int y = 40; y < 110; ++y)
            for (int x = 0; x < 150; ++x)
                f.pixels[size_t(y) * 150 + size_t(x)] = ((x - shift) % period + period) % period < period / 2 ? 80 : 60;
    return f;
}

// A picture of horizontal bands of `colours` entries from `first`, and in
// `accentRows` from line 180 on, entry 255 (title 1's accent).
Bytes picture(int first, int colours, bool accent = false) {
    IndexedImage p;
    p.width = 320, p.height = 200;
    p.pixels.resize(64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            p.pixels[size_t(y) * 320 + size_t(x)] = uint8_t(accent && y >= 180 ? 255 : first + y * colours / 200);
    Palette8 pal{};
    for (int e = 0; e < 256; ++e) pal[size_t(3 * e)] = uint8_t(e), pal[size_t(3 * e + 2)] = uint8_t(255 - e);
    return encodePictureChunk(p, pal);
}

// Captions of known shapes: scene 1 scrolls, scene 6 interlaces, the others
// rise; every rising or interlaced caption has five lines of letters in rows 2
// to 6 and a pause of seven letters.
ShowTexts texts() {
    ShowTexts t;
    for (int s = 0; s < 8; ++s) {
        TextsCaption& c = t.captions[size_t(s)];
        if (s == 0) {
            c.effect = CaptionEffect::scroll;
            c.lines = {{"A SCROLLER OF FORTY-TWO CHARACTERS" + std::string(15, ' '), 0}};
            continue;
        }
        c.effect = s == 5 ? CaptionEffect::interlace : CaptionEffect::rise;
        for (int row = 2; row <= 6; ++row) c.lines.push_back({"MOVE QUIETLY", row});
        c.lines.push_back({std::string(7, ' '), 1});
    }
    t.credits = {"   CREDITS   "};
    return t;
}

Palette8 palette() {
    Palette8 p{};
    for (int e = 32; e < 256; ++e) p[size_t(3 * e)] = p[size_t(3 * e + 1)] = p[size_t(3 * e + 2)] = uint8_t(e);
    p[3 * 40] = p[3 * 40 + 1] = p[3 * 40 + 2] = 255;  // white
    p[3 * 41] = p[3 * 41 + 1] = p[3 * 41 + 2] = 0;    // black
    return p;
}

class ShowMeasuresTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("lumorix-measures-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        std::string error;
        FontStyle style = defaultFontStyle("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
        style.outlineIndex = 1;  // near black: it stands the letters out from a white frame
        auto font = makeFontChunks(style, error);
        ASSERT_TRUE(font) << error;
        write("lumorix.dat",
              datafile({picture(0, 40, true), picture(0, 200), picture(20, 100), picture(120, 50),
                        played(tone(1000, 6.0, 6.0)), played(tone(1000, 6.0, 6.0)),
                        // the loading piece: a second of sound, then silence until it loops
                        looped(tone(1000, 1.0, 6.4)), font->glyphs, Bytes(font->colours.begin(), font->colours.end()),
                        picture(32, 100), looped(tone(1000, 5.0, 5.0)), textsChunk(texts())}));
        for (int s = 1; s <= 8; ++s) {
            std::vector<Bytes> chunks;
            for (int k = 0; k < 30; ++k) {
                IndexedImage f;
                if (s == 1) f = frame(true, 20, 2 * k);       // 60 pixels: three periods, seamless
                else if (s == 2) f = frame(true, 22, 2 * k);  // 60 is no whole period: a jump
                else if (s == 6) f = frame(false, 0, 0, 41);  // black, under the caption
                else f = frame(false, 0, 0);                  // white, still
                if (s == 3)
                    for (size_t i = 0; i < 10; ++i) f.pixels[1000 + i] = 255;
                chunks.push_back(encodeFrameChunk(f, palette()));
            }
            // scene 4's music is a hum at 50 Hz; scene 8's sounds for the first
            // 0.2 s of its 6 s loop, and the show's cut at 44.80 s (after these
            // captions) falls 2.8 s into its eighth loop, in silence
            // scene 3's, a tone the studio dithered; scene 6's, a tone cut off
            chunks.push_back(s == 4   ? looped(tone(50, 6.0, 6.0))
                             : s == 8 ? looped(tone(1000, 0.2, 6.0))
                             : s == 3 ? ditheredTone(1500)
                             : s == 6 ? ditheredTone(1550, true)
                                      : looped(tone(1500, 6.0, 6.0)));
            if (s == 2) chunks.push_back(played(tone(1500, 6.0, 6.0)));
            write("lumorix" + std::to_string(s) + ".dat", datafile(chunks));
        }
        measures_ = measureShow(dir_.string(), error);
        ASSERT_TRUE(measures_) << error;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    static Bytes datafile(const std::vector<Bytes>& chunks) {
        std::string error;
        auto file = buildDatafile(chunks, error);
        EXPECT_TRUE(file) << error;
        return file.value_or(Bytes{});
    }
    static void write(const std::string& name, const Bytes& bytes) {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static const SceneMeasures& scene(int s) { return measures_->scenes[size_t(s - 1)]; }
    static const PieceMeasures& piece(const std::string& name) {
        for (auto& p : measures_->pieces)
            if (p.piece == name) return p;
        throw std::runtime_error("no piece " + name);
    }
    static inline fs::path dir_;
    static inline std::optional<ShowMeasures> measures_;
};

TEST_F(ShowMeasuresTest, MotionSeamsAndChangingPixels) {
    ASSERT_EQ(measures_->scenes.size(), 8u);
    EXPECT_NEAR(scene(1).seamRatio, 1.0, 0.1);
    EXPECT_NEAR(scene(1).motionPx, 2.0, 0.01);
    EXPECT_NEAR(scene(1).motionMaxPx, 2.0, 0.01);
    // Two columns of every five-pixel stripe edge change: 4 of 20 in the 70 striped rows.
    EXPECT_NEAR(scene(1).changingShare, 70.0 / 150 * 4 / 20, 0.01);
    EXPECT_GT(scene(2).seamRatio, 2.0);  // the join moves by 8 pixels where the others move by 2
    EXPECT_EQ(scene(3).seamRatio, 1.0);  // nothing moves: no step is larger than another
    EXPECT_EQ(scene(3).motionPx, 0.0);
    EXPECT_EQ(scene(3).changingShare, 0.0);
}

TEST_F(ShowMeasuresTest, PixelsOnEntry255AndTheAccentOfTitleOne) {
    EXPECT_EQ(scene(3).entry255Pixels, 300u);
    EXPECT_EQ(scene(1).entry255Pixels, 0u);
    ASSERT_EQ(measures_->pictures.size(), 5u);
    EXPECT_TRUE(measures_->pictures[0].accentOn255);
    EXPECT_EQ(measures_->pictures[0].entry255Pixels, 20u * 320);  // its band of the accent
    for (size_t p = 1; p < 5; ++p) {
        EXPECT_FALSE(measures_->pictures[p].accentOn255);
        EXPECT_EQ(measures_->pictures[p].entry255Pixels, 0u) << measures_->pictures[p].name;
    }
}

// Letters over a white frame stand out less than the same letters over black;
// a scroller's letters are drawn on black and not measured over the frame.
// Against the picture alone the outline does not count: the light letters on
// white, which their outline carries, are barely there.
TEST_F(ShowMeasuresTest, CaptionContrastOverTheFrame) {
    const SceneMeasures::Contrast &white = scene(5).caption, &black = scene(6).caption;
    const SceneMeasures::Contrast &whiteAlone = scene(5).captionOnPicture, &blackAlone = scene(6).captionOnPicture;
    EXPECT_GT(white.letterPixels, 1000u);  // rising, over white
    EXPECT_GT(black.letterPixels, 1000u);  // interlaced, over black
    EXPECT_LT(white.median, black.median);
    EXPECT_GT(white.shareBelow15, black.shareBelow15);
    EXPECT_GT(whiteAlone.letterPixels, 1000u);
    EXPECT_LT(whiteAlone.median, white.median);
    EXPECT_GT(whiteAlone.shareBelow15, white.shareBelow15);
    EXPECT_GT(blackAlone.median, 3.0);
    EXPECT_EQ(scene(1).caption.letterPixels, 0u);
    EXPECT_EQ(scene(1).captionOnPicture.letterPixels, 0u);
    EXPECT_EQ(scene(1).effect, CaptionEffect::scroll);
}

TEST_F(ShowMeasuresTest, MusicLoudnessCentroidBassAndTheLevelsAtTheCuts) {
    ASSERT_EQ(measures_->pieces.size(), musicPieceNames().size());
    EXPECT_NEAR(piece("opening").centroidHz, 1000, 30);
    EXPECT_LT(piece("opening").belowHundredDb, -30);
    EXPECT_NEAR(piece("scene4").centroidHz, 50, 10);
    EXPECT_GT(piece("scene4").belowHundredDb, -1);
    EXPECT_NEAR(piece("scene2").centroidHz, 1500, 30);
    EXPECT_EQ(piece("scene2").parts, 2);
    // A sine of amplitude 80/128: -7.1 dBFS of RMS, about as many LUFS at 1 kHz.
    EXPECT_NEAR(piece("opening").lufs, -7.1, 1.0);
    // Sound at the cuts in scene 1; silence at every cut the loading piece
    // may meet (2.5 to 4 s) and at scene 8's.
    ASSERT_EQ(piece("scene1").cuts.size(), 1u);
    EXPECT_NEAR(piece("scene1").cuts[0].rmsDb, -7.1, 0.3);
    ASSERT_EQ(piece("loading").cuts.size(), 1u);
    EXPECT_EQ(piece("loading").cuts[0].cut.fromSeconds, 2.5);
    EXPECT_EQ(piece("loading").cuts[0].cut.toSeconds, 4.0);
    EXPECT_LT(piece("loading").cuts[0].rmsDb, -100);
    ASSERT_EQ(piece("scene8").cuts.size(), 1u);
    EXPECT_NEAR(piece("scene8").cuts[0].cut.fromSeconds, (1200 + 67 * 28 + 64) / kRetraceHz, 1e-9);
    EXPECT_LT(piece("scene8").cuts[0].rmsDb, -100);
}

// The noise under a piece is the studio's dither's, confirmed where only it
// lies, in the band's top: a tone the studio dithered is that far over it;
// tones rounded to 8 bits without dither (the opening's, of whole periods)
// hold nothing there, and their noise is not known.
TEST_F(ShowMeasuresTest, SignalToNoiseInTheQuietPassageOverTheStudiosDither) {
    const PieceMeasures& dithered = piece("scene3");
    ASSERT_TRUE(dithered.passage.found);
    EXPECT_TRUE(dithered.noiseKnown);
    EXPECT_NEAR(dithered.topBandDb, dithered.ditherTopBandDb, 0.5);
    const double toneDb = powerDb(0.3 * 0.3 / 2 * noiseWeightingPower(1500));
    EXPECT_NEAR(dithered.quietLevelDb, toneDb, 0.2);
    EXPECT_NEAR(dithered.snrDb, toneDb - ditherNoise(10000).weightedDb, 0.3);
    EXPECT_NEAR(dithered.loopTopBandDb, dithered.ditherTopBandDb, 0.5);
    const PieceMeasures& rounded = piece("opening");
    ASSERT_TRUE(rounded.passage.found);
    EXPECT_FALSE(rounded.noiseKnown);
    EXPECT_LT(rounded.topBandDb, rounded.ditherTopBandDb - 20);
    EXPECT_FALSE(piece("scene8").passage.musicShare > 0.1);  // 0.2 s of a 6 s loop
}

TEST_F(ShowMeasuresTest, GoalsNameWhatTheShowMisses) {
    auto goals = checkGoals(*measures_);
    auto met = [&](const std::string& what) {
        for (auto& g : goals)
            if (g.what == what) return g.met;
        ADD_FAILURE() << "no goal " << what;
        return false;
    };
    EXPECT_TRUE(met("scene 1 seam ratio"));
    EXPECT_FALSE(met("scene 2 seam ratio"));
    EXPECT_FALSE(met("scene 3 pixels on entry 255"));
    EXPECT_TRUE(met("picture title2 pixels on entry 255"));
    EXPECT_TRUE(met("scene 5 caption contrast (median)"));  // the outline carries it
    EXPECT_FALSE(met("scene 5 caption contrast on the picture (median)"));
    EXPECT_FALSE(met("scene 5 caption pixels below 1.5:1 on the picture (%)"));
    EXPECT_TRUE(met("scene 6 caption pixels below 1.5:1 on the picture (%)"));
    EXPECT_TRUE(met("music opening centroid (Hz)"));
    EXPECT_FALSE(met("music scene4 centroid (Hz)"));
    EXPECT_FALSE(met("music scene4 below 100 Hz (dB)"));
    EXPECT_TRUE(met("music scene3 signal-to-noise in its quiet passage (dB)"));
    EXPECT_FALSE(met("music opening signal-to-noise in its quiet passage (dB)"));  // its noise not known
    EXPECT_TRUE(met("music scene3 band's top over the 8 bits' noise (dB)"));
    EXPECT_FALSE(met("music scene6 band's top over the 8 bits' noise (dB)"));  // its third harmonic
    EXPECT_TRUE(met("music loading level before its cut (dBFS)"));
    EXPECT_TRUE(met("music scene8 level before its cut (dBFS)"));
    EXPECT_FALSE(met("music scene1 loudness (LUFS)"));  // -7 is far louder than any piece may be
}

TEST_F(ShowMeasuresTest, AMissingDatafileIsNamed) {
    fs::path other = dir_.string() + "-missing";
    fs::create_directories(other);
    fs::copy(dir_, other, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    fs::remove(other / "lumorix5.dat");
    std::string error;
    EXPECT_FALSE(measureShow(other.string(), error));
    EXPECT_NE(error.find("lumorix5.dat"), std::string::npos) << error;
    fs::remove_all(other);
}

// The cuts the studio expects follow from the scene list's retrace counts at
// the default speed and the captions' lengths; tests/content holds them
// against a run of the show.
TEST(ShowScript, MusicCutsFollowTheScenesRetraceCountsAndTheirCaptions) {
    const ShowTexts t = texts();
    struct Case {
        int scene, retraces;
    } cases[] = {
        {1, 600 + 49 * 7 + 64},                  // a scroller of 49 characters, no slide
        {2, 600 + (5 * 12 + 7) * 28 + 64},       // five risen lines, then the pause
        {4, 600 + 20 + (5 * 12 + 7) * 28 + 64},  // the slide first
        {8, 1200 + (5 * 12 + 7) * 28 + 64},      // two retraces a frame
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sceneMusicRetraces(sceneScript(c.scene, t)), c.retraces) << c.scene;
        auto cuts = musicCuts("scene" + std::to_string(c.scene), t);
        ASSERT_EQ(cuts.size(), 1u);
        EXPECT_NEAR(cuts[0].fromSeconds, c.retraces / kRetraceHz, 1e-9);
    }
    // A risen line shows at most 15 characters, and takes as long as 15.
    ShowTexts longer = t;
    longer.captions[1].lines[0].text = std::string(20, 'X');
    EXPECT_EQ(captionRetraces(sceneScript(2, longer)), captionRetraces(sceneScript(2, t)) + 3 * 28);
    EXPECT_EQ(musicCuts("loading", t)[0].fromSeconds, 2.5);
    EXPECT_TRUE(musicCuts("nothing", t).empty());
    EXPECT_THROW(sceneScript(9, t), std::out_of_range);
}

}  // namespace
}  // namespace studio
