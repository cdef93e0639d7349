// What watching the show costs: CPU seconds per minute of real-time play in the
// window (under Xvfb) and headless with --realtime, and how fast a recording is
// made, as a multiple of real time. Each runs the `lumorix` executable of this
// build on the show's datafiles (build/content/show); without them, on the fatal
// error screen of a machine without XMS, which only waits.
//
// LUMORIX_BENCH_SECONDS sets the emulated seconds of each run (default 20).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;

double benchSeconds() {
    const char* s = std::getenv("LUMORIX_BENCH_SECONDS");
    double v = s ? std::atof(s) : 0;
    return v > 0 ? v : 20;
}

// The show's folder and the arguments that run it to its end.
std::vector<std::string> showArgs() {
    fs::path show = bench::contentShow();
    if (!show.empty()) return {"--dir", show.string(), "--keys", "Enter"};
    return {"--xms-kb", "0"};
}

std::vector<std::string> lumorix(std::vector<std::string> extra) {
    std::vector<std::string> a{bench::lumorixPath()};
    for (auto& s : showArgs()) a.push_back(s);
    for (auto& s : extra) a.push_back(s);
    return a;
}

void reportPlay(benchmark::State& state, const bench::ChildRun& r, double seconds) {
    state.counters["cpu_s_per_min"] = r.cpuSeconds / seconds * 60;
    state.counters["emulated_s"] = seconds;
    state.counters["wall_s"] = r.wallSeconds;
    state.counters["status"] = r.status;
}

void BM_WindowCpuPerMinute(benchmark::State& state) {
    bench::Xvfb x;
    if (x.display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    double seconds = benchSeconds();
    bench::ChildRun r;
    for (auto _ : state)
        r = bench::runChild(lumorix({"--max-seconds", std::to_string(seconds)}),
                            {"DISPLAY=" + x.display(), "SDL_AUDIODRIVER=dummy"});
    reportPlay(state, r, seconds);
}

void BM_HeadlessRealtimeCpuPerMinute(benchmark::State& state) {
    double seconds = benchSeconds();
    bench::ChildRun r;
    for (auto _ : state)
        r = bench::runChild(lumorix({"--headless", "--realtime", "--max-seconds", std::to_string(seconds)}));
    reportPlay(state, r, seconds);
}

void BM_RecordingSpeed(benchmark::State& state) {
    double seconds = benchSeconds();
    fs::path file = fs::temp_directory_path() / ("lumorix-bench-" + std::to_string(getpid()) + ".mp4");
    bench::ChildRun r;
    for (auto _ : state) r = bench::runChild(lumorix({"--record", file.string(), "--max-seconds", std::to_string(seconds)}));
    std::error_code ec;
    state.counters["file_MB"] = double(fs::file_size(file, ec)) / 1e6;
    fs::remove(file, ec);
    state.counters["times_real_time"] = seconds / r.wallSeconds;
    state.counters["cpu_s_per_min"] = r.cpuSeconds / seconds * 60;
    state.counters["status"] = r.status;
}

BENCHMARK(BM_WindowCpuPerMinute)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_HeadlessRealtimeCpuPerMinute)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RecordingSpeed)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
