// The music's mastering for 8 bits at 10 kHz (the band's edge, the high-pass,
// the presence lift, the noise-shaped dither, a loudness per score) and the
// measures the studio takes of it (spectrum, centroid, weighting, loudness
// range, signal-to-noise).
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

#include "content/audio_measures.h"
#include "content/loudness.h"
#include "content/music.h"
#include "content/synth.h"
#include "content/voice_convert.h"

namespace studio {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 10000;

std::vector<double> sine(double hz, double amplitude, size_t n, double rate = kRate) {
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = amplitude * std::sin(2 * kPi * hz * double(i) / rate);
    return x;
}

std::vector<double> whiteNoise(double rms, size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> d(0.0, rms);
    std::vector<double> x(n);
    for (double& v : x) v = d(gen);
    return x;
}

double rmsDb(const std::vector<double>& x, size_t from = 0, size_t to = 0) {
    if (to == 0) to = x.size();
    return powerDb(meanSquare(x, from, to - from, false));
}

// The gain of a mastering pass over a tone, in dB (a loop of whole periods).
double masteredGainDb(double hz, const Mastering& m) {
    std::vector<double> x = sine(hz, 0.5, 10000);  // one second, whole periods for these tones
    double before = rmsDb(x);
    applyMastering(x, kRate, m, true);
    return rmsDb(x) - before;
}

TEST(MusicMastering, HighPassTakesOutWhatTheMediumCannotCarryAndPresenceLifts3kHz) {
    Mastering m;  // 90 Hz fourth order, 3 dB at 3 kHz
    struct Case {
        double hz, lo, hi;
    } cases[] = {
        {30, -60, -35},                                         // far below the band: gone
        {50, -25, -16},                                         // (50 / 90)^4: about -20 dB
        {90, -4, -2},                                           // the corner: -3 dB
        {400, -0.3, 0.3}, {1000, -0.1, 0.8}, {3000, 2.8, 3.2},  // the presence bell's middle
    };
    for (const Case& c : cases) {
        double g = masteredGainDb(c.hz, m);
        EXPECT_GE(g, c.lo) << c.hz << " Hz";
        EXPECT_LE(g, c.hi) << c.hz << " Hz";
    }
    Mastering flat;
    flat.highpassHz = 0;
    flat.presenceDb = 0;
    EXPECT_NEAR(masteredGainDb(40, flat), 0.0, 1e-9);
}

// A loop is filtered round its end into its start: its first samples go on
// from its last as smoothly as anywhere else.
TEST(MusicMastering, ALoopIsFilteredAsACircle) {
    std::vector<double> x = sine(100, 0.5, 10000);
    for (size_t i = 0; i < x.size(); ++i) x[i] += 0.3 * std::sin(2 * kPi * 7 * double(i) / 10000);  // 7 Hz: taken out
    applyMastering(x, kRate, Mastering{}, true);
    double largest = 0;
    for (size_t i = 1; i < x.size(); ++i) largest = std::max(largest, std::abs(x[i] - x[i - 1]));
    EXPECT_LE(std::abs(x.front() - x.back()), largest * 1.05);
}

// The resampler ends the band below the chunk's half rate: what lies above
// 4.6 kHz is gone (it would fold back, or ring in the card's images), what
// lies below 3.8 kHz passes.
TEST(MusicMastering, TheBandEndsCleanlyBelowHalfTheChunkRate) {
    const double from = 30000;
    struct Case {
        double hz, lo, hi;
    } cases[] = {{1000, -0.2, 0.2}, {3700, -1.0, 0.2}, {4700, -200, -60}, {5500, -200, -60}, {7000, -200, -60}};
    for (const Case& c : cases) {
        std::vector<double> x = sine(c.hz, 0.5, 30000, from);
        std::vector<double> y = resampleLoop(x, from, kRate, kMusicBandEdge);
        double g = rmsDb(y, 500, 9500) - rmsDb(x);
        EXPECT_GE(g, c.lo) << c.hz << " Hz";
        EXPECT_LE(g, c.hi) << c.hz << " Hz";
    }
}

// The dither's error is shaped: less noise as ITU-R BS.468 weighs it than
// flat triangular dither makes, less in the top of the band, more down low,
// where the ear hears little; the samples stay within 1..255; the same
// samples for the same seed.
TEST(MusicMastering, NoiseShapedDitherMakesLessNoiseWhereTheEarHearsIt) {
    const std::vector<double> x = sine(440, 0.3, 40000);
    auto errorOf = [&](const std::vector<double>& shaping) {
        std::vector<uint8_t> q = ditherTo8Bits(x, shaping, 7);
        std::vector<double> e(x.size());
        for (size_t i = 0; i < x.size(); ++i) e[i] = (double(q[i]) - 128) / 128 - x[i];
        return e;
    };
    const std::vector<double> shaping = noiseShapingFilter(kRate);
    ASSERT_FALSE(shaping.empty());
    const std::vector<double> shaped = errorOf(shaping), flat = errorOf({});
    auto weighted = [](const std::vector<double>& e) {
        auto p = powerSpectrum(e, false);
        double sum = 0;
        for (size_t k = 0; k < p.size(); ++k) sum += p[k] * noiseWeightingPower(double(k) * kRate / 1024);
        return powerDb(sum);
    };
    EXPECT_LT(weighted(shaped), weighted(flat) - 2.0);
    auto ps = powerSpectrum(shaped, false), pf = powerSpectrum(flat, false);
    EXPECT_LT(powerDb(bandShare(ps, kRate, 4600, 5000) * std::accumulate(ps.begin(), ps.end(), 0.0)),
              powerDb(bandShare(pf, kRate, 4600, 5000) * std::accumulate(pf.begin(), pf.end(), 0.0)) - 3.0);
    EXPECT_GT(powerDb(bandShare(ps, kRate, 0, 300) * std::accumulate(ps.begin(), ps.end(), 0.0)),
              powerDb(bandShare(pf, kRate, 0, 300) * std::accumulate(pf.begin(), pf.end(), 0.0)));
    // Full scale stays within the 8 bits; silence comes out as the dither alone.
    std::vector<uint8_t> loud = ditherTo8Bits(sine(300, 1.2, 5000), shaping, 1);
    EXPECT_EQ(*std::min_element(loud.begin(), loud.end()), 1);
    EXPECT_EQ(*std::max_element(loud.begin(), loud.end()), 255);
    std::vector<uint8_t> quiet = ditherTo8Bits(std::vector<double>(5000, 0.0), shaping, 1);
    for (uint8_t v : quiet) ASSERT_LE(std::abs(int(v) - 128), 6);
    EXPECT_EQ(ditherTo8Bits(x, shaping, 3), ditherTo8Bits(x, shaping, 3));
    EXPECT_NE(ditherTo8Bits(x, shaping, 3), ditherTo8Bits(x, shaping, 4));
}

TEST(MusicMeasures, SpectrumCentroidAndBands) {
    struct Case {
        double hz;
    } cases[] = {{60}, {440}, {1000}, {3000}};
    for (const Case& c : cases) {
        auto p = powerSpectrum(sine(c.hz, 0.5, 20000), false);
        EXPECT_NEAR(spectralCentroidHz(p, kRate), c.hz, 25) << c.hz;
        EXPECT_NEAR(bandShare(p, kRate, c.hz - 50, c.hz + 50), 1.0, 0.02) << c.hz;
    }
    // Two tones of equal power: the centroid half way, half the power each side.
    std::vector<double> two = sine(200, 0.5, 20000), high = sine(1800, 0.5, 20000);
    for (size_t i = 0; i < two.size(); ++i) two[i] += high[i];
    auto p = powerSpectrum(two, false);
    EXPECT_NEAR(spectralCentroidHz(p, kRate), 1000, 30);
    EXPECT_NEAR(bandShare(p, kRate, 0, 1000), 0.5, 0.02);
    // A loop's spectrum reads round its end: a tone of a whole number of
    // periods shows no leak from a join.
    auto loop = powerSpectrum(sine(250, 0.5, 4000), true);
    EXPECT_NEAR(bandShare(loop, kRate, 200, 300), 1.0, 0.01);
}

TEST(MusicMeasures, NoiseWeightingFollowsItuR468) {
    struct Case {
        double hz, db;
    } cases[] = {{31.5, -29.9}, {100, -19.8}, {1000, 0.0}, {2000, 5.6}, {3150, 9.0}, {4000, 10.5}, {5000, 11.7}};
    for (const Case& c : cases) EXPECT_NEAR(powerDb(noiseWeightingPower(c.hz)), c.db, 0.25) << c.hz << " Hz";
}

// The short-term loudness leaves silence out of the range it counts, and the
// signal-to-noise is that of the range's quiet end: a piece of a loud and a
// quiet half over a noise floor gives the quiet half's level over the floor.
TEST(MusicMeasures, SignalToNoiseOfTheQuietEndOfTheLoudnessRange) {
    const size_t n = 200000;  // 20 s
    std::vector<double> signal = whiteNoise(0.1, n, 1), quieter = whiteNoise(0.01, n, 2);
    for (size_t i = n / 2; i < n; ++i) signal[i] = quieter[i];  // -20 dB from 10 s on
    std::vector<double> noise = whiteNoise(0.001, n, 3);
    QuietestWindow q = quietestWindowSnr(signal, noise, kRate, false);
    EXPECT_NEAR(q.snrDb, 20.0, 0.5);  // the quiet half: 0.01 over 0.001
    EXPECT_GE(q.startSeconds, 10.0);
    // Silence the range leaves out: 36 s of the loud noise and then 4 s of
    // nothing have their quiet end in the loud noise (the windows that reach
    // into the silence are fewer than a tenth).
    std::vector<double> loud = whiteNoise(0.1, 400000, 4);
    for (size_t i = 360000; i < loud.size(); ++i) loud[i] = 0;
    q = quietestWindowSnr(loud, whiteNoise(0.001, loud.size(), 5), kRate, false);
    EXPECT_NEAR(q.snrDb, 40.0, 0.5);
    ShortTermWindows st = shortTermLoudness(loud, kRate, false);
    ASSERT_FALSE(st.lufs.empty());
    EXPECT_TRUE(st.counted.front());
    EXPECT_FALSE(st.counted.back());
}

// A score sets its sample's loudness and mastering; a score without gets the
// defaults, and bad values are named with their line.
TEST(MusicMastering, ScoresSetLoudnessHighPassAndPresence) {
    std::string error;
    auto s = parseScore("loudness -20\nhighpass 0\npresence -2\ninstrument a wave sine\ntrack a\n| C5 - - - |\n",
                        "test.score", error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->mastering.loudnessLufs, -20);
    EXPECT_EQ(s->mastering.highpassHz, 0);
    EXPECT_EQ(s->mastering.presenceDb, -2);
    auto d = parseScore("instrument a wave sine\ntrack a\n| C5 |\n", "test.score", error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->mastering.loudnessLufs, kMusicLoudnessLufs);
    EXPECT_EQ(d->mastering.highpassHz, 90);
    EXPECT_EQ(d->mastering.presenceDb, 3);
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"loudness -40\n", "test.score:1: loudness takes one number: LUFS from -30 to -8"},
        {"loudness\n", "loudness takes one number"},
        {"highpass 10\n", "highpass takes one number: Hz: 0 (none) or 20 to 300"},
        {"highpass 400\n", "highpass takes one number"},
        {"presence 12\n", "presence takes one number: dB from -6 to 9"},
        {"presence 1 2\n", "presence takes one number"},
    };
    for (auto& c : cases) {
        EXPECT_FALSE(parseScore(c.text, "test.score", error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(MusicMastering, ASampleIsBroughtToItsScoresLoudness) {
    std::string error;
    auto synth = SoundFontSynth::open("", error);
    ASSERT_TRUE(synth) << error;
    for (double lufs : {-20.0, -14.0}) {
        std::string text = "loudness " + std::to_string(lufs) +
                           "\ntempo 120\ninstrument a program 12 volume 0.7\ntrack a\n"
                           "| C5 . E5 . G5 . C6 . | G5 . E5 . C5 . . . |\n";
        auto score = parseScore(text, "test.score", error);
        ASSERT_TRUE(score) << error;
        auto source = scoreSource(*score, "test.score", error);
        ASSERT_TRUE(source) << error;
        auto parts = renderMusic(*source, *synth, error);
        ASSERT_TRUE(parts) << error;
        ASSERT_EQ(parts->size(), 1u);
        EXPECT_NEAR((*parts)[0].loudnessLufs, lufs, 0.1);
        std::vector<double> x;
        for (int round = 0; round < 2; ++round)
            for (uint8_t v : (*parts)[0].pcm) x.push_back((double(v) - 128) / 128);
        EXPECT_NEAR(integratedLoudness(x, kRate).value_or(-99), lufs, 0.5);
        EXPECT_GT((*parts)[0].quietestSnrDb, 10);
    }
}

}  // namespace
}  // namespace studio
