// Golden files: what a test compares its result with, kept under tests/golden/.
// LUMORIX_UPDATE_GOLDEN=1 in the environment makes the tests write them anew
// instead of comparing (any other value, or none, compares); this is the one
// place that reads it. Files that a failing test writes for a person to look at
// go to test-output/ in the build folder.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

inline bool updatingGolden() {
    const char* v = std::getenv("LUMORIX_UPDATE_GOLDEN");
    return v && std::string_view(v) == "1";
}

inline std::filesystem::path goldenPath(const std::string& name) {
    return std::filesystem::path(LUMORIX_SOURCE_DIR) / "tests" / "golden" / name;
}

// A folder of its own for a test's files, made when asked for.
inline std::filesystem::path testOutputDir(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(LUMORIX_BINARY_DIR) / "test-output" / name;
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace testing_support
