// What watching the show costs: CPU seconds per minute of real-time play in the
// window (under Xvfb) and headless with --realtime. Each runs the `lumorix`
// executable of this build on the show's datafiles (build/content/show);
// without them, on the fatal error screen of a machine without XMS, which only
// waits.
//
// LUMORIX_BENCH_SECONDS sets the emulated seconds of each run (default 20).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

using bench::ChildRun;
using bench::runChild;
using bench::showArgs;
using bench::Xvfb;

double benchSeconds() {
    const char* s = std::getenv("LUMORIX_BENCH_SECONDS");
    double v = s ? std::atof(s) : 0;
    return v > 0 ? v : 20;
}

std::vector<std::string> lumorix(std::vector<std::string> extra) {
    std::vector<std::string> a{bench::lumorixPath()};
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
    for (auto _ : state)
        r = runChild(lumorix({"--headless", "--realtime", "--max-seconds", std::to_string(seconds)}), {});
    reportPlay(state, r, seconds);
}

BENCHMARK(BM_WindowCpuPerMinute)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_HeadlessRealtimeCpuPerMinute)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
