// The datafiles the build makes from content/ meet every goal that
// `lumorix-studio check FOLDER` holds them to (content/show_measures.h): calm
// loops with seamless joins, no pixel on palette entry 255, captions that
// stand out from their frames, music with an arc, made for the medium and
// quiet where the show cuts it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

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

}  // namespace
