// The music's mastering for 8 bits at 10 kHz (the band's edge, the high-pass,
// the presence lift, the noise-shaped dither, a loudness per score) and the
// measures the studio takes of it (spectrum, centroid, weighting, the quiet
// passage and the signal-to-noise there).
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

// The 8 bits' error of x quantised with `shaping` (none: plain dither).
std::vector<double> ditherError(const std::vector<double>& x, const std::vector<double>& shaping, uint32_t seed = 7) {
    std::vector<uint8_t> q = ditherTo8Bits(x, shaping, seed);
    std::vector<double> e(x.size());
    for (size_t i = 0; i < x.size(); ++i) e[i] = (double(q[i]) - 128) / 128 - x[i];
    return e;
}

double bandPower(const std::vector<double>& e, double lo, double hi) {
    auto p = powerSpectrum(e, false);
    return powerDb(bandShare(p, kRate, lo, hi) * meanSquare(e, 0, e.size(), false));
}

double weightedPower(const std::vector<double>& e) {
    auto p = powerSpectrum(e, false);
    double sum = 0, total = 0;
    for (size_t k = 0; k < p.size(); ++k) sum += p[k] * noiseWeightingPower(double(k) * kRate / 1024), total += p[k];
    return powerDb(sum / total * meanSquare(e, 0, e.size(), false));
}

// The dither's error is shaped: less noise as ITU-R BS.468 weighs it than
// plain dither makes, nearly as little as any error filter could (the
// Gerzon-Craven bound: the ratio of the weighting's arithmetic to its
// geometric mean over the band), less in the top of the band, more down low,
// but not so much more that it rumbles; the samples stay within 1..255; the
// same samples for the same seed.
TEST(MusicMastering, NoiseShapedDitherMakesLessNoiseWhereTheEarHearsIt) {
    const std::vector<double> x = sine(440, 0.3, 40000);
    const std::vector<double> shaping = noiseShapingFilter(kRate);
    ASSERT_FALSE(shaping.empty());
    const std::vector<double> shaped = ditherError(x, shaping), flat = ditherError(x, {});
    double arithmetic = 0, logSum = 0;
    constexpr int kPoints = 20000;
    for (int i = 0; i < kPoints; ++i) {
        double w = noiseWeightingPower((i + 0.5) / kPoints * kRate / 2);
        arithmetic += w / kPoints, logSum += std::log(w) / kPoints;
    }
    const double bound = powerDb(arithmetic) - powerDb(std::exp(logSum));
    EXPECT_NEAR(bound, 3.3, 0.05);
    // The filter's gain (the same error through it and without it) within 0.5
    // dB of the bound; measured on the tone, about that.
    const double gain = powerDb(arithmetic / 6 / (128.0 * 128.0)) - ditherNoise(kRate).weightedDb;
    EXPECT_GT(gain, bound - 0.5);
    EXPECT_LE(gain, bound);
    EXPECT_NEAR(weightedPower(flat) - weightedPower(shaped), gain, 0.3);
    EXPECT_LT(bandPower(shaped, 4600, 5000), bandPower(flat, 4600, 5000) - 6.0);
    const double low = bandPower(shaped, 0, 100) - bandPower(flat, 0, 100);
    EXPECT_GT(low, 6.0);
    EXPECT_LT(low, 15.0);  // 13.6 dB: its 80 Hz third octave still under the threshold of hearing (authoring.md)
    // Full scale stays within the 8 bits; the same samples for the same seed.
    std::vector<uint8_t> loud = ditherTo8Bits(sine(300, 1.2, 5000), shaping, 1);
    EXPECT_EQ(*std::min_element(loud.begin(), loud.end()), 1);
    EXPECT_EQ(*std::max_element(loud.begin(), loud.end()), 255);
    EXPECT_EQ(ditherTo8Bits(x, shaping, 3), ditherTo8Bits(x, shaping, 3));
    EXPECT_NE(ditherTo8Bits(x, shaping, 3), ditherTo8Bits(x, shaping, 4));
}

// The dither is a step wide and spread evenly: the error's mean does not
// follow the signal, so a quiet note fading out leaves no trace of itself in
// the error (no harmonics, no buzz), as it would without dither; silence,
// and a tail that has died away, stay silent; and while music plays the noise
// is what ditherNoise() says.
TEST(MusicMastering, TheDitherKeepsTheErrorApartFromTheMusicAndSilenceSilent) {
    const std::vector<double> shaping = noiseShapingFilter(kRate);
    // A tone of 437 Hz at 1 to 4 steps: the error's mean at each of 256
    // phases of the tone, against the error's own size. Rounded without
    // dither, the error is a function of the tone; dithered, what is left is
    // the noise of averaging 156 samples a phase.
    for (double steps : {1.0, 2.0, 4.0}) {
        const std::vector<double> x = sine(437, steps / 128, 40000);
        for (bool dithered : {true, false}) {
            std::vector<double> e = ditherError(x, shaping);
            if (!dithered)
                for (size_t i = 0; i < x.size(); ++i) e[i] = std::round(128 * x[i]) / 128 - x[i];
            std::vector<double> sum(256, 0.0);
            std::vector<int> count(256, 0);
            for (size_t i = 0; i < x.size(); ++i) {
                double cycles = 437.0 * double(i) / kRate;
                size_t phase = size_t((cycles - std::floor(cycles)) * 256) % 256;
                sum[phase] += e[i], ++count[phase];
            }
            double means = 0;
            for (size_t k = 0; k < 256; ++k) means += std::pow(sum[k] / std::max(count[k], 1), 2) / 256;
            const double ratio = std::sqrt(means / meanSquare(e, 0, e.size(), false));
            if (dithered) EXPECT_LT(ratio, 0.15) << steps << " steps";
            else EXPECT_GT(ratio, 0.8) << steps << " steps, rounded";
        }
    }
    std::vector<uint8_t> quiet = ditherTo8Bits(std::vector<double>(5000, 0.0), shaping, 1);
    EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](uint8_t v) { return v == 128; }));
    std::vector<double> fading = sine(600, 0.01, 20000);  // a tail from a step and a half down to nothing
    for (size_t i = 0; i < fading.size(); ++i) fading[i] *= std::exp(-double(i) / 1500.0);
    std::vector<uint8_t> tail = ditherTo8Bits(fading, shaping, 2);
    EXPECT_TRUE(std::all_of(tail.end() - 5000, tail.end(), [](uint8_t v) { return v == 128; }));
    // The model of the noise against the noise made over music.
    std::vector<double> music = whiteNoise(0.1, 60000, 9);
    std::vector<double> e = ditherError(music, shaping);
    const DitherNoise model = ditherNoise(kRate);
    EXPECT_NEAR(weightedPower(e), model.weightedDb, 0.3);
    EXPECT_NEAR(bandPower(e, kMusicBandTopHz, 5000), model.topBandDb, 0.3);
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

// A piece of music in 100 ms steps of given levels (white noise of that RMS),
// as a loop: its quiet passage and the signal-to-noise there, over a noise
// floor of 0.001.
struct Shape {
    const char* what;
    std::vector<std::pair<double, double>> stretches;  // seconds, RMS
    double snrDb, lo, hi;                              // the signal-to-noise expected, within lo..hi s the passage
    double musicShare;
};

std::vector<double> shaped(const std::vector<std::pair<double, double>>& stretches, unsigned seed) {
    std::vector<double> x;
    for (auto [seconds, rms] : stretches) {
        std::vector<double> part = whiteNoise(rms, size_t(seconds * kRate), seed++);
        x.insert(x.end(), part.begin(), part.end());
    }
    return x;
}

// The quiet passage is the low end of the loudness range of the music, the
// rests and tails a piece is written with left out: what lies more than 10 LU
// under the piece (the relative gate of its integrated loudness) is not
// music. A piece whose music is shorter than a window of 3 s goes round it.
TEST(MusicMeasures, TheQuietPassageLeavesOutRestsAndTails) {
    const Shape shapes[] = {
        // A loud half and a quieter one (6 dB down): the quieter half, 34 dB
        // over the noise.
        {"loud and quiet halves", {{10, 0.1}, {10, 0.05}}, 34.0, 10, 17, 1.0},
        // The loading piece's shape: a phrase of 1.5 s 34 dB over the noise
        // that dies away in steps of 4 dB, then silence until it loops at 6.4
        // s. Its first two steps are within the gate: the passage is the
        // phrase and them, heard round (measured over the whole loop, the
        // low end of the range lies in the tail, 16 dB over the noise).
        {"a phrase that dies away",
         {{1.5, 0.05}, {0.3, 0.032}, {0.3, 0.02}, {0.3, 0.0126}, {0.3, 0.008}, {0.3, 0.005}, {3.4, 0}},
         31.6,
         0,
         2.6,
         0.39},
        // Scene 8's: a loop that ends on a bar of silence; only the edges of
        // the rest, 0.2 s each side, go with the music.
        {"a loop that ends on a rest", {{5.0, 0.05}, {1.4, 0}}, 33.5, 0, 5, 0.83},
        // A passage 20 dB down is under the gate: taken for a rest.
        {"a passage far under the piece", {{10, 0.1}, {10, 0.01}}, 39.6, 0, 10, 0.52},
    };
    for (const Shape& c : shapes) {
        SCOPED_TRACE(c.what);
        std::vector<double> x = shaped(c.stretches, 1);
        std::vector<double> noise = whiteNoise(0.001, x.size(), 99);
        QuietPassage q = quietPassage(x, kRate);
        ASSERT_TRUE(q.found);
        double snr = weightedPowerDb(x, q, kRate) - weightedPowerDb(noise, q, kRate);
        EXPECT_NEAR(snr, c.snrDb, 0.5);
        EXPECT_GE(q.startSeconds, c.lo);
        EXPECT_LE(q.startSeconds, c.hi);
        EXPECT_NEAR(q.musicShare, c.musicShare, 0.03);
        size_t length = 0;
        for (auto [from, to] : q.stretches) length += to - from;
        EXPECT_EQ(length, size_t(3 * kRate));
    }
    EXPECT_FALSE(quietPassage(std::vector<double>(64000, 0.0), kRate).found);
    // Only the noise lies in the band's top of a signal that has none there.
    std::vector<double> x = sine(1000, 0.5, 30000);
    QuietPassage q = quietPassage(x, kRate);
    ASSERT_TRUE(q.found);
    EXPECT_LT(bandPowerDb(x, q, kRate, 4600, 5000), -100);
    std::vector<double> noise = whiteNoise(0.01, x.size(), 5);
    EXPECT_NEAR(bandPowerDb(noise, q, kRate, 4600, 5000), powerDb(1e-4 * 400.0 / 5000.0), 0.3);
}

// A score sets its sample's loudness and mastering; a score without gets the
// defaults (bad values are among ContentMusic.ScoreErrorsNameTheLine's).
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
        MusicNoise noise = musicNoise(*parts, kRate);
        ASSERT_TRUE(noise.passage.found);
        EXPECT_GT(noise.snrDb, 10);
        EXPECT_NEAR(noise.noiseDb, ditherNoise(kRate).weightedDb, 1.0);
    }
}

}  // namespace
}  // namespace studio
