// What watching the show costs: CPU seconds per minute of real-time play in the
// window (under Xvfb) and headless with --realtime. Each runs the `lumorix`
// executable of this build on the show's datafiles (build/content/show);
// without them, on the fatal error screen of a machine without XMS, which only
// waits.
//
// LUMORIX_BENCH_SECONDS sets the emulated seconds of each run (default 20).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;

using child_run::buildDir;
using child_run::ChildRun;
using child_run::runChild;
using child_run::showArgs;

double benchSeconds() {
    const char* s = std::getenv("LUMORIX_BENCH_SECONDS");
    double v = s ? std::atof(s) : 0;
    return v > 0 ? v : 20;
}

// An X server of its own for the window.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 3);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buf[16] = {};
        ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) number_.push_back(buf[i]);
        if (!number_.empty()) display_ = std::string(":").append(number_);
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string number_, display_;
};

std::vector<std::string> lumorix(std::vector<std::string> extra) {
    std::vector<std::string> a{(buildDir() / "src" / "host" / "lumorix").string()};
    for (auto& s : showArgs()) a.push_back(s);
    for (auto& s : extra) a.push_back(s);
    return a;
}

void reportPlay(benchmark::State& state, const ChildRun& r, double seconds) {
    state.counters["cpu_s_per_min"] = r.cpuSeconds / seconds * 60;
    state.counters["emulated_s"] = seconds;
    state.counters["wall_s"] = r.wallSeconds;
    state.counters["status"] = r.status;
}

void BM_WindowCpuPerMinute(benchmark::State& state) {
    Xvfb x;
    if (x.display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    double seconds = benchSeconds();
    ChildRun r;
    for (auto _ : state)
        r = runChild(lumorix({"--max-seconds", std::to_string(seconds)}),
                     {"DISPLAY=" + x.display(), "SDL_AUDIODRIVER=dummy"});
    reportPlay(state, r, seconds);
}

void BM_HeadlessRealtimeCpuPerMinute(benchmark::State& state) {
    double seconds = benchSeconds();
    ChildRun r;
    for (auto _ : state) r = runChild(lumorix({"--headless", "--realtime", "--max-seconds", std::to_string(seconds)}), {});
    reportPlay(state, r, seconds);
}

BENCHMARK(BM_WindowCpuPerMinute)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_HeadlessRealtimeCpuPerMinute)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
