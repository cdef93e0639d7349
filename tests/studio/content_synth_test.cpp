// The music synthesizer: scores, loops that join themselves, parts.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "content/synth.h"
#include "lib/voice_data.h"

namespace studio {
namespace {

constexpr int kRate = 10000;

Score parse(const std::string& text) {
    std::string error;
    auto s = parseScore(text, "test.score", error);
    EXPECT_TRUE(s) << error;
    return s.value_or(Score{});
}

TEST(ContentSynth, ScoreErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"track lead\n", "test.score:1: no instrument lead"},
        {"instrument a wave sine\ntrack a\n| - |\n", "test.score:3: '-' holds nothing"},
        {"instrument a wave sine\ntrack a\n| C9 |\n", "'C9' is not a note"},
        {"instrument a wave buzz\n", "unknown wave buzz"},
        {"instrument a wave sine attack\n", "KEY VALUE pairs"},
        {"tempo 0\n", "tempo takes one number"},
        {"instrument a wave sine\ntrack a\n| C4 . |\ntrack a\n| C4 |\n", "the tracks differ in length"},
        {"parts 3\ninstrument a wave sine\ntrack a\n| C4 . |\n", "do not split into 3 parts"},
        {"instrument a wave sine\n", "no tracks"},
    };
    for (auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseScore(c.text, "test.score", error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(ContentSynth, NotesHoldsSharpsAndComments) {
    Score s = parse(
        "tempo 150 # a comment\n"
        "instrument lead wave square\n"
        "track lead\n"
        "| A4 - - . F#3 x | Bb2 - |\n");
    ASSERT_EQ(s.tracks.size(), 1u);
    EXPECT_EQ(s.steps, 8);
    auto& n = s.tracks[0].notes;
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(n[0].step, 0);
    EXPECT_EQ(n[0].length, 3);
    EXPECT_NEAR(n[0].frequencyHz, 440.0, 1e-9);
    EXPECT_NEAR(n[1].frequencyHz, 184.997, 1e-3);  // F#3
    EXPECT_EQ(n[2].frequencyHz, 0.0);               // a hit at the instrument's pitch
    EXPECT_EQ(n[3].step, 6);
    EXPECT_EQ(n[3].length, 2);
    EXPECT_NEAR(n[3].frequencyHz, 116.541, 1e-3);  // Bb2
    // 150 beats a minute, 4 steps a beat: 1000 samples a step at 10 kHz.
    EXPECT_EQ(loopSamples(s, kRate), 8000u);
}

// A note held over the loop's end rings into its start: the loop is a circle.
TEST(ContentSynth, TailsFoldIntoTheStartAndEndsMeetAtTheMidpoint) {
    Score s = parse(
        "tempo 150\n"
        "instrument pad wave saw attack 1 decay 100 sustain 0.8 release 300 volume 0.8\n"
        "track pad\n"
        "| . . . . . . . C4 |\n");
    auto parts = renderScore(s, kRate);
    ASSERT_EQ(parts.size(), 1u);
    const auto& pcm = parts[0];
    ASSERT_EQ(pcm.size(), 8000u);
    EXPECT_EQ(pcm.front(), 128);
    EXPECT_EQ(pcm.back(), 128);
    // The release sounds at the start, and the first steps are otherwise silent.
    int loudStart = 0, loudMiddle = 0;
    for (size_t i = 50; i < 1000; ++i) loudStart += std::abs(int(pcm[i]) - 128) > 4;
    for (size_t i = 3000; i < 6000; ++i) loudMiddle += std::abs(int(pcm[i]) - 128) > 0;
    EXPECT_GT(loudStart, 100);
    EXPECT_EQ(loudMiddle, 0);
}

TEST(ContentSynth, PartsSplitTheLoopEvenlyAndRenderTheSameEveryTime) {
    std::string text =
        "tempo 150\nparts 2\necho 120 0.4 0.3\n"
        "instrument hat wave noise decay 30 sustain 0 highpass 3000 volume 0.3\n"
        "instrument bass wave pulse width 0.3 cutoff 900 volume 0.5\n"
        "track hat\n| x . x . x . x . |\n"
        "track bass\n| C2 - G1 - C2 - G1 - |\n";
    Score s = parse(text);
    auto a = renderScore(s, kRate), b = renderScore(parse(text), kRate);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a, b);
    for (auto& p : a) {
        EXPECT_EQ(p.size(), 4000u);
        EXPECT_EQ(p.front(), 128);
        EXPECT_EQ(p.back(), 128);
        // The ramp at each end is short and smooth: no step larger than the music's.
        for (size_t i = 1; i < 24; ++i) EXPECT_LE(std::abs(int(p[i]) - int(p[i - 1])), 40);
    }
    // The parts carry sound, not just the midpoint.
    long energy = 0;
    for (uint8_t v : a[1]) energy += std::abs(int(v) - 128);
    EXPECT_GT(energy, 4000 * 5);
}

TEST(ContentSynth, ALoopOfSixAndAHalfSecondsFitsAVoiceChunk) {
    // 64 steps at 150 beats a minute: 6.4 s, 64000 samples.
    std::string text = "tempo 150\ninstrument a wave sine\ntrack a\n| C4";
    for (int i = 0; i < 63; ++i) text += " -";
    text += " |\n";
    auto parts = renderScore(parse(text), kRate);
    ASSERT_EQ(parts[0].size(), 64000u);
    std::string error;
    auto blocks = voiceBlocks(parts[0], kRate, error);
    ASSERT_TRUE(blocks) << error;
    EXPECT_LE(blocks->size(), 65535u);
}

}  // namespace
}  // namespace studio
