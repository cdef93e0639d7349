/*
 * Finds where the show's sources and the tutorial lie by starting from the folder of the running
 * program. An installed layout is tried first, then the source tree that a build tree's
 * CMakeCache.txt names. The file texts.txt marks a content folder as real. When neither place has
 * it, content stays empty and lookedIn still lists the folders tried, for the caller's message.
 */
#include "cli/shipped_sources.h"

#include <fstream>
#include <system_error>

// Paths relative to the studio's folder, set by the build (tools/studio/CMakeLists.txt).
#ifndef LUMORIX_STUDIO_CONTENT_FROM_BINDIR
#error "LUMORIX_STUDIO_CONTENT_FROM_BINDIR: the installed sources relative to the installed studio's folder"
#endif
#ifndef LUMORIX_STUDIO_DOC_FROM_BINDIR
#error "LUMORIX_STUDIO_DOC_FROM_BINDIR: the installed documents relative to the installed studio's folder"
#endif
#ifndef LUMORIX_BUILD_ROOT_FROM_STUDIO
#error "LUMORIX_BUILD_ROOT_FROM_STUDIO: the build tree's top relative to the built studio's folder"
#endif

namespace fs = std::filesystem;

namespace studio::cli {

namespace {

// Linux's /proc link gives the program's real path, whatever name or PATH entry started it. An
// unreadable link gives an empty path.
fs::path studioDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

// The source tree of a build tree, from the line "lumorix_SOURCE_DIR:STATIC=..."
// of its CMakeCache.txt.
fs::path sourceTreeOf(const fs::path& buildRoot) {
    std::ifstream cache(buildRoot / "CMakeCache.txt");
    const std::string key = "lumorix_SOURCE_DIR:STATIC=";
    // A cache that cannot be opened yields no lines, so an installed studio without one simply
    // gets the empty path.
    for (std::string line; std::getline(cache, line);)
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
    return {};
}

}  // namespace

ShippedSources findShippedSources() {
    ShippedSources s;
    fs::path bin = studioDir();
    if (bin.empty()) {
        s.lookedIn = "(the studio's folder is unknown)";
        return s;
    }
    std::error_code ec;
    fs::path installed = (bin / LUMORIX_STUDIO_CONTENT_FROM_BINDIR).lexically_normal();
    fs::path doc = (bin / LUMORIX_STUDIO_DOC_FROM_BINDIR / "authoring.md").lexically_normal();
    s.lookedIn = installed.string();
    // The error_code form keeps a missing or unreadable folder from throwing; it just counts as
    // not found.
    if (fs::is_regular_file(installed / "texts.txt", ec)) {
        s.content = installed;
        s.tutorial = doc.string();
        return s;
    }
    fs::path tree = sourceTreeOf((bin / LUMORIX_BUILD_ROOT_FROM_STUDIO).lexically_normal());
    if (!tree.empty()) {
        s.lookedIn += " nor in " + (tree / "content").string();
        if (fs::is_regular_file(tree / "content" / "texts.txt", ec)) {
            s.content = tree / "content";
            s.tutorial = (tree / "docs" / "authoring.md").string();
        }
    }
    return s;
}

}  // namespace studio::cli
