// What the content tests share: scratch folders, files read whole, a quick
// build of content/ (or of a copy of it), and a stand-in for POV-Ray.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "content/show_build.h"
#include "lib/datafile_writer.h"

namespace content_test {

namespace fs = std::filesystem;

inline const std::string kContent = std::string(LUMORIX_SOURCE_DIR) + "/content";

inline fs::path scratchRoot() { return fs::temp_directory_path() / ("lumorix-content-" + std::to_string(getpid())); }

// A new empty folder under the test program's scratch root, which goes when
// the program ends.
inline fs::path scratch(const std::string& name) {
    struct Cleanup {
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(scratchRoot(), ec);
        }
    };
    static Cleanup cleanup;
    fs::path p = scratchRoot() / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

inline std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A shell command line run to its end: its status (-1 when it did not exit)
// and its standard output and error together.
struct ShellRun {
    int status = -1;
    std::string output;
};
inline ShellRun runShell(const std::string& command) {
    ShellRun r;
    std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

inline std::vector<uint8_t> slurp(const fs::path& p) {
    std::vector<uint8_t> bytes;
    std::string error;
    studio::readFile(p.string(), bytes, error);
    return bytes;
}

// A quick build of `scenes` (and the main datafile when `main`); `log` gets
// the progress and the error.
inline bool quickBuild(const studio::BuildOptions& base, std::string& log) {
    studio::BuildOptions o = base;
    o.quick = true;
    if (o.contentDir.empty()) o.contentDir = kContent;
    std::ostringstream progress;
    studio::BuildSummary summary;
    std::string error;
    bool ok = studio::buildShow(o, progress, summary, error);
    log = progress.str() + error;
    return ok;
}

// While it lives, "povray" on PATH is the tests' stand-in (tests/studio/fixtures/povray),
// told what to do by FAKE_POVRAY and the other variables it reads.
class StandInPovray {
public:
    explicit StandInPovray(const std::string& mode = "") {
        const char* path = std::getenv("PATH");
        saved_ = path ? path : "";
        setenv("PATH", (std::string(LUMORIX_SOURCE_DIR) + "/tests/studio/fixtures:" + saved_).c_str(), 1);
        setenv("FAKE_POVRAY", mode.c_str(), 1);
    }
    ~StandInPovray() {
        setenv("PATH", saved_.c_str(), 1);
        for (auto* v : {"FAKE_POVRAY", "FAKE_POVRAY_LOG_FD", "FAKE_POVRAY_SECONDS", "FAKE_POVRAY_ODD"}) unsetenv(v);
    }

private:
    std::string saved_;
};

}  // namespace content_test
