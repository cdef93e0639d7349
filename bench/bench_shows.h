// The shows the benchmarks run: tiny generated datafiles, and the real ones when
// the build has made them, each in a folder of this process's own that is
// removed when it ends.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/show_fixture.h"

namespace bench_shows {

namespace fs = std::filesystem;

inline fs::path benchDir(const std::string& what) {
    return fs::temp_directory_path() / ("lumorix-bench-" + std::to_string(::getpid()) + "-" + what);
}

// Removes this process's directories when it ends.
struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        for (const char* what : {"music", "quiet", "content"}) fs::remove_all(benchDir(what), ec);
    }
};
inline Cleanup cleanup;

// A directory of tiny show files, made once per process.
inline fs::path tinyShow(bool music) {
    fs::path dir = benchDir(music ? "music" : "quiet");
    if (!fs::exists(dir / "lumorix8.dat")) show_fixture::writeShow(dir, music);
    return dir;
}

// The real datafiles, made by the build next to this benchmark's folder.
inline fs::path contentShow() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    fs::path dir = exe.parent_path().parent_path() / "content" / "show";
    return fs::exists(dir / "lumorix.dat") ? dir : fs::path{};
}

// A copy of the real datafiles (so that the configuration file a run writes
// stays out of the build), or nothing when the build has not made them.
inline fs::path contentCopy() {
    fs::path src = contentShow();
    if (src.empty()) return {};
    fs::path dir = benchDir("content");
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(src))
        fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
    return dir;
}

}  // namespace bench_shows
