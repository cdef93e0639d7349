// Where the show's own sources and the tutorial are, for the studio that runs:
// installed beside it (PREFIX/share/lumorix-studio/content and
// PREFIX/share/doc/lumorix-studio/authoring.md for PREFIX/bin/lumorix-studio,
// so that a prefix moved elsewhere still works), or, for the studio of a build
// tree, in the source tree that CMake's cache names.
#pragma once
#include <filesystem>
#include <string>

namespace studio::cli {

struct ShippedSources {
    std::filesystem::path content;  // empty: none found
    std::string tutorial;           // the tutorial's path, or where to read it
    std::string lookedIn;           // the folders looked in, for a message
};

ShippedSources findShippedSources();

}  // namespace studio::cli
