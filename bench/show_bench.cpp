// The whole show headless, from the setup screen (Enter runs it) to exit 0, on
// tiny generated datafiles and, when the build has made them, on the real ones.
// Reports how much faster than real time it runs (emulated seconds per wall
// second), the program's peak heap use and the process's peak RSS.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "host/common/key_script.h"
#include "pc/machine.h"
#include "show/program/program.h"
#include "bench_shows.h"

namespace {

namespace fs = std::filesystem;

using bench_shows::tinyShow;

double peakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Types the key script when the program waits, as every host's run session does.
class ScriptedKeys : public pc::HostLink {
public:
    explicit ScriptedKeys(std::vector<host::KeyItem> items) : keys_(std::move(items)) {}
    void attach(pc::MachineControl& c) { keys_.attach(c); }
    bool waitingForInput(pc::MachineControl& c) override { return keys_.supply(c); }

private:
    host::KeyFeeder keys_;
};

void runWholeShow(benchmark::State& state, const fs::path& dir, bool keepConfig) {
    if (dir.empty()) {
        state.SkipWithError("no datafiles (build the content first)");
        return;
    }
    std::string error;
    auto keys = host::parseKeyScript("Enter", error);
    double emulated = 0, wall = 0;
    uint32_t heapPeak = 0;
    int status = 0;
    for (auto _ : state) {
        pc::Settings settings;
        settings.directory = dir;
        if (!keepConfig) fs::remove(dir / "LUMORIX.CFG");  // the defaults: music on, speed 10
        ScriptedKeys hostLink(*keys);
        pc::Machine m(settings, hostLink);
        hostLink.attach(m);
        auto start = std::chrono::steady_clock::now();
        pc::ProgramEnd end = show::runProgram(m);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        emulated += double(m.clock().now()) / 1e9;
        heapPeak = std::max(heapPeak, m.heap().peakUsed());
        status = end.status;
    }
    if (status != 0) state.SkipWithError(("the show ended with status " + std::to_string(status)).c_str());
    state.counters["emulated_s"] = emulated / double(state.iterations());
    state.counters["x_realtime"] = emulated / wall;
    state.counters["heap_peak_kb"] = heapPeak / 1024.0;
    state.counters["rss_peak_mb"] = peakRssMb();
}

void BM_WholeShowTinyMusicOff(benchmark::State& state) { runWholeShow(state, tinyShow(false), true); }
void BM_WholeShowTinyMusicOn(benchmark::State& state) { runWholeShow(state, tinyShow(true), true); }
void BM_WholeShowContent(benchmark::State& state) { runWholeShow(state, bench_shows::contentCopy(), false); }

BENCHMARK(BM_WholeShowTinyMusicOff)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WholeShowTinyMusicOn)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WholeShowContent)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
