// The datafiles the build makes from content/ meet every goal that
// `lumorix-studio check FOLDER` holds them to (content/show_measures.h): calm
// loops with seamless joins, no pixel on palette entry 255, captions that
// stand out from their frames, music with an arc, made for the medium and
// quiet where the show cuts it, and far above the 8 bits' noise.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "content/music.h"
#include "content/show_measures.h"

namespace fs = std::filesystem;

namespace {

TEST(ContentGoals, TheShippedShowMeetsEveryGoal) {
    const fs::path show = fs::path(LUMORIX_BINARY_DIR) / "content" / "show";
    if (!fs::exists(show / "lumorix.dat")) GTEST_SKIP() << "this build made no datafiles";
    std::string error;
    auto m = studio::measureShow(show.string(), error);
    ASSERT_TRUE(m) << error;
    auto goals = studio::checkGoals(*m);
    ASSERT_GT(goals.size(), 80u);
    for (const studio::GoalResult& g : goals) {
        char line[200];
        std::snprintf(line, sizeof line, "%-48s %9.2f  %s", g.what.c_str(), g.value, g.goal.c_str());
        std::cout << line << "\n";
        EXPECT_TRUE(g.met) << g.what << ": " << g.value << ", " << g.goal;
    }
}

// Each piece's signal-to-noise in its quiet passage, the noise what the 8 bits
// add (the build knows it exactly: the mastered music against its 8-bit
// samples), against the figure the show's first music gave on the same
// measure: eleven pieces at -16 LUFS with plain triangular dither. Every
// piece is 6 dB further over its noise but scene 8, the quiet end of the
// show's arc at -19 LUFS, which is 2.9 further (25.0 dB against 22.1): 6
// would take it to -15.7 LUFS, louder than five of the ten others
// (docs/authoring.md, "Checking a show").
TEST(ContentGoals, TheQuietPassagesLieFurtherAboveTheNoiseThanTheFirstMusicDid) {
    struct Piece {
        const char* name;
        double firstSnrDb, gainDb;
    } pieces[] = {
        {"opening", 20.4, 6}, {"loading", 18.9, 6},  {"scene1", 21.6, 6},  {"scene2", 19.7, 6},
        {"scene3", 20.9, 6},  {"scene4", 21.0, 6},   {"scene5", 23.5, 6},  {"scene6", 22.3, 6},
        {"scene7", 19.5, 6},  {"scene8", 22.1, 2.8}, {"closing", 20.3, 6},
    };
    std::string error;
    auto synth = studio::SoundFontSynth::open("", error);
    ASSERT_TRUE(synth) << error;
    for (const Piece& p : pieces) {
        const std::string path = std::string(LUMORIX_SOURCE_DIR) + "/content/music/" + p.name + ".score";
        auto source = studio::readMusicSource(path, 1, error);
        ASSERT_TRUE(source) << error;
        auto parts = studio::renderMusic(*source, *synth, error);
        ASSERT_TRUE(parts) << error;
        const studio::MusicNoise noise = studio::musicNoise(*parts, source->rateHz);
        std::cout << p.name << ": " << studio::describeMusicNoise(noise) << "\n";
        EXPECT_GE(noise.snrDb, p.firstSnrDb + p.gainDb) << p.name;
    }
}

}  // namespace
