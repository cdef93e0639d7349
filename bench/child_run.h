// What the benchmarks that run whole programs share: a child process timed by
// the system's accounting, an X server of their own, and where this build keeps
// lumorix and the show's datafiles.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
    int status = -1;
    double cpuSeconds = 0, wallSeconds = 0;  // the child's own CPU time
    double peakMb = 0;                       // its peak resident memory
};

// Runs a program (args[0] is its path) with extra environment variables, its
// input and output on /dev/null.
ChildRun runChild(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// An X server for the time of its scope (Xvfb at 1024x768, 24-bit).
class Xvfb {
public:
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    // ":N", empty when it did not start.
    const std::string& display() const { return display_; }

private:
    int pid_ = -1;
    std::string display_;
};

// The build folder this benchmark belongs to.
std::filesystem::path buildDir();
// The lumorix to measure: this build's, or LUMORIX_BENCH_LUMORIX (another
// build's, to compare before and after a change).
std::string lumorixPath();
// The show's datafiles this build made (build/content/show); empty when there
// are none.
std::filesystem::path contentShow();
// The arguments that run the show to its end: this build's datafiles with the
// key Enter, or without them the fatal error screen of a machine without XMS.
std::vector<std::string> showArgs();
bool haveContent();
// A scratch folder of this process's, removed when the process ends.
std::filesystem::path scratch(const std::string& name);
// A copy of the show's datafiles in a scratch folder (runs write LUMORIX.CFG
// there); empty when the build has none.
std::filesystem::path showCopy();

double median(std::vector<double> values);

}  // namespace bench
