// The show's music: scores, MIDI files, the SoundFont, loops that join
// themselves, parts that end on their rests, one loudness.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "content/loudness.h"
#include "content/music.h"
#include "content/synth.h"
#include "lib/datafile_writer.h"
#include "lib/voice_data.h"
#include "midi_support.h"

namespace studio {
namespace {

namespace fs = std::filesystem;

Score parse(const std::string& text) {
    std::string error;
    auto s = parseScore(text, "test.score", error);
    EXPECT_TRUE(s) << error;
    return s.value_or(Score{});
}

SoundFontSynth& soundFont() {
    static std::unique_ptr<SoundFontSynth> synth = [] {
        std::string error;
        auto s = SoundFontSynth::open("", error);
        EXPECT_TRUE(s) << error;
        return s;
    }();
    return *synth;
}

std::vector<MusicPart> render(const std::string& text, std::string* failure = nullptr) {
    std::string error;
    Score score = parse(text);
    auto source = scoreSource(score, "test.score", error);
    auto parts = source ? renderMusic(*source, soundFont(), error) : std::nullopt;
    if (failure) *failure = error;
    else EXPECT_TRUE(parts) << error;
    return parts.value_or(std::vector<MusicPart>{});
}

int largestStep(const std::vector<uint8_t>& pcm) {
    int step = 0;
    for (size_t i = 1; i < pcm.size(); ++i) step = std::max(step, std::abs(int(pcm[i]) - int(pcm[i - 1])));
    return step;
}

// Of a loop heard twice round, or of a part played once.
double loudnessOf(const std::vector<uint8_t>& pcm, double rate, int rounds = 2) {
    std::vector<double> x;
    for (int round = 0; round < rounds; ++round)
        for (uint8_t v : pcm) x.push_back((double(v) - 128.0) / 128.0);
    return integratedLoudness(x, rate).value_or(-99);
}

TEST(ContentMusic, ScoreErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"track lead\n", "test.score:1: no instrument lead"},
        {"instrument a wave sine\ntrack a\n| - |\n", "test.score:3: '-' holds nothing"},
        {"instrument a wave sine\ntrack a\n| C9 |\n", "'C9' is not a note"},
        {"instrument a wave buzz\n", "unknown wave buzz"},
        {"instrument a wave sine attack\n", "KEY VALUE pairs"},
        {"tempo 0\n", "tempo takes one number from 1 to 400"},
        {"rate 1000\n", "rate takes one number from 4000 to 44100"},
        {"instrument a wave sine\ntrack a\n| C4 . |\ntrack a\n| C4 |\n", "the tracks differ in length"},
        {"parts 3\ninstrument a wave sine\ntrack a\n| C4 . |\n", "do not split into 3 parts"},
        {"instrument a wave sine\n", "no tracks"},
        {"instrument a program 0\n", "test.score:1: a General MIDI program is 1 to 128, not 0"},
        {"instrument a drum 90\n", "a General MIDI drum key is 35 to 81, not 90"},
        {"instrument a program 5 attack 3\n", "takes volume and reverb, not attack"},
        {"instrument a program 5\ntrack a\n| x |\n", "test.score:3: 'x' is a hit: a is a program"},
        {"gain 1.1\n", "test.score:1: gain is no longer used"},
        {"reverb 0.5 0.5 40\n", "reverb takes ROOM DAMP WIDTH LEVEL"},
        // The mastering's settings.
        {"loudness -40\n", "test.score:1: loudness takes one number: LUFS from -30 to -8"},
        {"loudness\n", "loudness takes one number"},
        {"highpass 10\n", "highpass takes one number: Hz: 0 (none) or 20 to 300"},
        {"highpass 400\n", "highpass takes one number"},
        {"presence 12\n", "presence takes one number: dB from -6 to 9"},
        {"presence 1 2\n", "presence takes one number"},
    };
    for (auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseScore(c.text, "test.score", error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(ContentMusic, NotesHoldsSharpsAndComments) {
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
    EXPECT_EQ(n[0].key, 69);
    EXPECT_NEAR(n[0].frequencyHz, 440.0, 1e-9);
    EXPECT_NEAR(n[1].frequencyHz, 184.997, 1e-3);  // F#3
    EXPECT_EQ(n[2].key, -1);                       // a hit at the instrument's pitch
    EXPECT_EQ(n[3].step, 6);
    EXPECT_EQ(n[3].length, 2);
    EXPECT_EQ(n[3].key, 46);                // Bb2
    EXPECT_DOUBLE_EQ(stepSeconds(s), 0.1);  // 150 beats a minute, 4 steps a beat
}

// A chord held over the loop's end rings into its start, and the loop's last
// sample leads into its first as smoothly as any two neighbours inside it.
TEST(ContentMusic, ALoopIsACircleThatJoinsWithoutAStep) {
    const std::string text =
        "tempo 150\n"
        "instrument pad program 90 volume 0.8\n"
        "instrument bass program 34\n"
        "instrument kick drum 36\n"
        "track pad\n| . . . . . . . . . . . . C4 - - - |\n"
        "track bass\n| C2 - - - G1 - - - C2 - - - . . . . |\n"
        "track kick\n| x . . . x . . . x . . . x . . . |\n";
    auto parts = render(text);
    ASSERT_EQ(parts.size(), 1u);
    const auto& pcm = parts[0].pcm;
    EXPECT_EQ(pcm.size(), 16000u);  // 1.6 s at 10 kHz, a whole number of 64-sample blocks
    int inside = largestStep(pcm);
    EXPECT_LE(std::abs(int(pcm.front()) - int(pcm.back())), inside);
    // The pad's release is heard in the first step, under the bass and the kick.
    auto level = [&](size_t from, size_t to) {
        double sum = 0;
        for (size_t i = from; i < to; ++i) sum += std::pow(double(pcm[i]) - 128.0, 2);
        return std::sqrt(sum / double(to - from));
    };
    EXPECT_GT(level(0, 400), 2.0);

    std::string error;
    auto chunk = musicChunk(parts[0], 10000, true, error);
    ASSERT_TRUE(chunk) << error;
    // Lead-in, endless repeat around the loop, end of repeat, end.
    auto scan = readVoiceBlocks(*chunk, error);
    ASSERT_TRUE(scan) << error;
    const size_t leadIn = size_t((*chunk)[1] | ((*chunk)[2] << 8)) - 2;
    EXPECT_GE(leadIn, kLoopLeadInSamples);
    EXPECT_LT(leadIn, kLoopLeadInSamples + kLoopLeadInSearch);
    ASSERT_EQ(chunk->size(), 6 + leadIn + 6 + 6 + pcm.size() + 4 + 1);
    const size_t repeat = 6 + leadIn;
    EXPECT_EQ((*chunk)[repeat], 6);
    EXPECT_EQ((*chunk)[repeat + 4] | ((*chunk)[repeat + 5] << 8), 0xFFFF);
    EXPECT_EQ((*chunk)[chunk->size() - 5], 7);
    EXPECT_EQ(chunk->back(), 0);
    // The first start fades in from the midpoint; the loop body is the loop
    // turned by the lead-in, so that it goes on where the lead-in stops, and it
    // starts where neighbouring samples differ least: the card's hold of a
    // block's last sample leaves no edge at the repeat.
    EXPECT_EQ((*chunk)[6], 128);
    const uint8_t* body = chunk->data() + repeat + 6 + 6;
    EXPECT_TRUE(std::equal(pcm.begin() + std::ptrdiff_t(leadIn), pcm.end(), body));
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + std::ptrdiff_t(leadIn), body + pcm.size() - leadIn));
    EXPECT_LE(std::abs(int(body[0]) - int(body[pcm.size() - 1])), 2);
}

TEST(ContentMusic, EverySampleHasTheSameLoudnessNoDcAndNoClipping) {
    const std::string quiet =
        "tempo 120\ninstrument flute program 74 volume 0.15\ntrack flute\n| C5 - - - E5 - - - G5 - - - E5 - - - |\n";
    const std::string loud =
        "tempo 120\necho 150 0.5 0.4\ninstrument kick drum 36 volume 1\ninstrument snare drum 38 volume 1\n"
        "instrument lead wave saw volume 1 cutoff 3000\n"
        "track kick\n| x . x . x . x . x . x . x . x . |\ntrack snare\n| . . x . . . x . . . x . . . x x |\n"
        "track lead\n| C4 C5 C4 C5 C4 C5 C4 C5 C4 C5 C4 C5 C4 C5 C4 C5 |\n";
    for (const std::string& text : {quiet, loud}) {
        auto parts = render(text);
        ASSERT_EQ(parts.size(), 1u);
        const auto& pcm = parts[0].pcm;
        EXPECT_NEAR(loudnessOf(pcm, 10000), kMusicLoudnessLufs, 0.5) << text;
        double mean = 0;
        for (uint8_t v : pcm) mean += v;
        mean /= double(pcm.size());
        EXPECT_NEAR(mean, 128.0, 0.5) << text;
        auto [lo, hi] = std::minmax_element(pcm.begin(), pcm.end());
        EXPECT_GE(*lo, 128 - int(128 * kMusicPeakCeiling) - 1) << text;
        EXPECT_LE(*hi, 128 + int(128 * kMusicPeakCeiling) + 1) << text;
        // Dithered: no stretch of 2 ms holds the midpoint exactly.
        size_t run = 0, longest = 0;
        for (uint8_t v : pcm) longest = std::max(longest, run = v == 128 ? run + 1 : 0);
        EXPECT_LT(longest, 20u) << text;
    }
}

TEST(ContentMusic, PartsEndOnTheirRestsAndRenderTheSameEveryTime) {
    const std::string text =
        "tempo 150\nparts 2\necho 120 0.4 0.3\n"
        "instrument hat drum 42\n"
        "instrument bass program 39\n"
        "instrument bell wave sine decay 300 sustain 0 release 200 volume 0.5\n"
        "track hat\n| x . x . x . x . x . x . x . x . |\n"
        "track bass\n| C2 - G1 - C2 - G1 . C2 - G1 - C2 - G1 . |\n"
        "track bell\n| E5 . . . . . . . G5 . . . . . . . |\n";
    auto a = render(text), b = render(text);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(a[size_t(p)].pcm, b[size_t(p)].pcm) << "part " << p + 1;
        const auto& pcm = a[size_t(p)].pcm;
        ASSERT_EQ(pcm.size(), 8000u);
        // Nothing rings into a part: it starts at the midpoint, where its first
        // notes strike; its echoes fade out over its rest, to the dither alone
        // (a step or two each way, shaped).
        EXPECT_LE(std::abs(int(pcm[0]) - 128), 2) << "part " << p + 1;
        double tail = 0;
        for (size_t i = 0; i < 50; ++i) {
            int v = int(pcm[pcm.size() - 1 - i]) - 128;
            EXPECT_LE(std::abs(v), 3) << "part " << p + 1;
            tail += double(v * v);
        }
        EXPECT_LT(std::sqrt(tail / 50), 1.2) << "part " << p + 1;
        EXPECT_NEAR(loudnessOf(pcm, 10000, 1), kMusicLoudnessLufs, 0.5);
        std::string error;
        auto chunk = musicChunk(a[size_t(p)], 10000, false, error);
        ASSERT_TRUE(chunk) << error;
        EXPECT_EQ(chunk->size(), 6 + pcm.size() + 1);  // played once: one sound block and the end
    }
}

TEST(ContentMusic, APartThatDoesNotEndOnARestIsRefusedBeforeAnythingRenders) {
    struct Case {
        const char* tracks;
        const char* message;
    } cases[] = {
        // The bass sounds into the last step of part 1.
        {"track bass\n| C2 - - - - - - - C2 - - - - - - . |\n", "part 1 must end on a rest of at least 0.050 s"},
        // A note held across the join of the parts.
        {"track bass\n| C2 . . . . . . C3 - - . . . . . . |\n", "a note sounds from 0.700 s until 1.000 s"},
        // The drum's hit in the last step of part 2.
        {"track bass\n| C2 . . . . . . . C2 . . . . . . . |\ntrack hat\n| . . . . . . . . . . . . . . . x |\n",
         "part 2 must end on a rest"},
    };
    for (auto& c : cases) {
        std::string text =
            std::string("tempo 150\nparts 2\ninstrument bass program 39\ninstrument hat drum 42\n") + c.tracks;
        std::string error;
        auto source = scoreSource(parse(text), "test.score", error);
        ASSERT_TRUE(source) << error;
        EXPECT_FALSE(checkMusicSource(*source, error)) << c.tracks;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(ContentMusic, ALoopTooLongForAChunkIsNamed) {
    std::string text = "tempo 60\ninstrument a program 1\ntrack a\n| C4";
    for (int i = 0; i < 27; ++i) text += " -";
    text += " |\n";  // 28 steps of a quarter second: 7 s
    std::string error;
    auto source = scoreSource(parse(text), "long.score", error);
    ASSERT_TRUE(source);
    EXPECT_FALSE(checkMusicSource(*source, error));
    EXPECT_NE(error.find("long.score: a part of 7.000 s makes 70016 samples"), std::string::npos) << error;
    EXPECT_LE(maxLoopSamples() + 47, 65535u);
}

// A standard MIDI file made with another tool plays like a score: one loop as
// long as its end of track, cut into parts as the show wants.
TEST(ContentMusic, MidiFilesPlayAsLoopsAndParts) {
    fs::path dir = fs::temp_directory_path() / ("lumorix-midi-" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto makeMidi = [&](const std::string& name, double lastNoteOff) {
        std::vector<midi_test::Note> notes = {{0, 0, {0xC0, 33}}};  // Electric Bass (finger)
        for (int k = 0; k < 4; ++k) {
            notes.push_back({0, 0.5 * k, {0x90, uint8_t(40 + 5 * k), 100}});
            notes.push_back({0, k == 3 ? lastNoteOff : 0.5 * k + 0.3, {0x80, uint8_t(40 + 5 * k), 0}});
        }
        std::vector<uint8_t> bytes = midi_test::writtenByLibsmf(notes, 1, midi_test::kLibsmfPpqn, {}, 2.0);
        std::string path = (dir / name).string();
        std::string error;
        EXPECT_TRUE(writeFileAtomically(path, bytes, error)) << error;
        return path;
    };
    std::string error;
    auto source = readMusicSource(makeMidi("tune.mid", 1.8), 1, error);
    ASSERT_TRUE(source) << error;
    EXPECT_NEAR(source->lengthSeconds, 2.0, 1e-6);
    auto parts = renderMusic(*source, soundFont(), error);
    ASSERT_TRUE(parts) << error;
    ASSERT_EQ(parts->size(), 1u);
    EXPECT_EQ((*parts)[0].pcm.size(), 20032u);  // 2 s, rounded to whole 64-sample blocks
    EXPECT_NEAR(loudnessOf((*parts)[0].pcm, 10000), kMusicLoudnessLufs, 0.5);

    auto halves = readMusicSource(makeMidi("halves.mid", 1.8), 2, error);
    ASSERT_TRUE(halves) << error;
    EXPECT_TRUE(checkMusicSource(*halves, error)) << error;
    auto held = readMusicSource(makeMidi("held.mid", 1.99), 2, error);
    ASSERT_TRUE(held) << error;
    EXPECT_FALSE(checkMusicSource(*held, error));
    EXPECT_NE(error.find("held.mid: part 2 must end on a rest"), std::string::npos) << error;

    EXPECT_FALSE(readMusicSource((dir / "missing.mid").string(), 1, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace studio
