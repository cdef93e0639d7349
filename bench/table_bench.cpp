// The whole show's costs against their ceilings, a row each, in one run:
//
//   headless, music on      lumorix --headless           ceiling: work (decode, copy, make the audio)
//   with --wav              ... --wav FILE               ceiling: work --wav, and work --wav-synced
//                                                        (the WAV made to last as lumorix makes it)
//   with --frame-log        ... --frame-log FILE         ceiling: work --frame-log (the same hash and lines)
//   with --capture          ... --capture DIR            ceiling: capture (palette PNGs, the same zlib level)
//   start to setup screen   lumorix --headless, no keys  ceiling: setup (the show's code alone)
//   window, 960x720, Xvfb   lumorix, CPU-s a minute      anchor: 5.0 CPU-s a minute
//   studio, cold, 2 CPUs    lumorix-studio build         budget: 45 s (and how busy the CPUs were)
//
// Each row runs lumorix and its ceiling (bench/ceiling) as whole processes in
// turn, lumorix first, and reports the medians and the median of the ratios of
// the pairs. The ceilings do the amount of work the show's run does, counted
// once beforehand on the virtual PC: the bytes moved through screen memory and
// by XMS, the audio samples, the retraces. On the show's datafiles of this
// build (build/content/show).
//
//   LUMORIX_TABLE_RUNS     pairs a row (default 5; the capture and window rows
//                          run once for every 5)
//   LUMORIX_BENCH_SECONDS  emulated seconds of the window row (default 60)
//   LUMORIX_BENCH_LUMORIX  another lumorix to measure (a build before a change)
//   LUMORIX_TABLE_COMMANDS=1  print each row's two command lines on standard
//                          error, for timing them as whole processes elsewhere
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_run.h"
#include "host/common/key_script.h"
#include "pc/frame_hash.h"
#include "pc/machine.h"
#include "show/program/program.h"

namespace {

namespace fs = std::filesystem;

constexpr double kAnchorCpuPerMinute = 5.0;  // DOSBox's CPU-s a minute for the show, same window size

int runsPerRow() {
    const char* s = std::getenv("LUMORIX_TABLE_RUNS");
    int n = s ? std::atoi(s) : 0;
    return n > 0 ? n : 5;
}

// What the show's run does, counted on the virtual PC.
struct Work {
    bool ok = false;
    double emulatedSeconds = 0;
    uint64_t vgaBytes = 0, xmsBytes = 0, samples = 0, frames = 0, changedFrames = 0;
};

class Counter : public pc::HostLink {
public:
    explicit Counter(std::vector<host::KeyItem> keys) : keys_(std::move(keys)) {}
    void attach(pc::MachineControl& c) { keys_.attach(c); }
    bool waitingForInput(pc::MachineControl& c) override { return keys_.supply(c); }
    bool takesAudio() const override { return false; }
    void frame(const pc::FrameView& f) override {
        ++frames;
        uint64_t h = pc::hashFrame(f);
        if (frames == 1 || h != last_) ++changed;
        last_ = h;
    }
    uint64_t frames = 0, changed = 0;

private:
    host::KeyFeeder keys_;
    uint64_t last_ = 0;
};

const Work& work() {
    static Work w = [] {
        Work w;
        fs::path dir = bench::showCopy();
        if (dir.empty()) return w;
        std::string error;
        Counter host(*host::parseKeyScript("Enter", error));
        pc::Settings settings;
        settings.directory = dir;
        pc::Machine m(settings, host);
        host.attach(m);
        pc::ProgramEnd end = show::runProgram(m);
        w.ok = end.status == 0;
        w.emulatedSeconds = double(m.clock().now()) / 1e9;
        w.vgaBytes = m.memory().vgaBytesMoved();
        w.xmsBytes = m.xms().bytesMoved();
        w.samples = m.soundBlaster().audioSamples();
        w.frames = host.frames;
        w.changedFrames = host.changed + 1;  // and the screen as the program left it
        return w;
    }();
    return w;
}

std::string ceilingPath() { return (bench::buildDir() / "bench" / "lumorix_ceiling").string(); }

std::vector<std::string> ceilingWork(const std::vector<std::string>& extra, bool audio = true) {
    const Work& w = work();
    std::vector<std::string> a{ceilingPath(),
                               "work",
                               bench::showCopy().string(),
                               std::to_string(w.vgaBytes),
                               std::to_string(w.xmsBytes),
                               std::to_string(audio ? w.samples : 0)};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

std::vector<std::string> lumorix(const std::vector<std::string>& extra, bool keys = true) {
    std::vector<std::string> a{bench::lumorixPath(), "--headless", "--dir", bench::showCopy().string()};
    if (keys) a.insert(a.end(), {"--keys", "Enter"});
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

void printCommand(const char* label, const std::vector<std::string>& args) {
    std::fprintf(stderr, "%s:", label);
    for (const std::string& a : args) std::fprintf(stderr, " %s", a.c_str());
    std::fprintf(stderr, "\n");
}

// Runs the pairs of a row and reports them.
void pairs(benchmark::State& state, const std::vector<std::string>& ours, const std::vector<std::string>& ceiling,
           int runs, int expectedStatus = 0, bool wholeShow = true) {
    if (!work().ok) {
        state.SkipWithError("no show to run (build the content first)");
        return;
    }
    if (const char* print = std::getenv("LUMORIX_TABLE_COMMANDS"); print && std::string(print) == "1") {
        printCommand("lumorix", ours);
        printCommand("ceiling", ceiling);
    }
    std::vector<double> wall, cpu, ceilingWall, ceilingCpu, wallRatio, cpuRatio, peak;
    int status = expectedStatus;
    for (auto _ : state) {
        for (int i = 0; i < runs; ++i) {
            bench::ChildRun a = bench::runChild(ours), b = bench::runChild(ceiling);
            if (a.status != expectedStatus) status = a.status;
            wall.push_back(a.wallSeconds), cpu.push_back(a.cpuSeconds), peak.push_back(a.peakMb);
            ceilingWall.push_back(b.wallSeconds), ceilingCpu.push_back(b.cpuSeconds);
            wallRatio.push_back(a.wallSeconds / b.wallSeconds), cpuRatio.push_back(a.cpuSeconds / b.cpuSeconds);
        }
    }
    if (status != expectedStatus) state.SkipWithError(("lumorix ended with status " + std::to_string(status)).c_str());
    state.counters["wall_s"] = bench::median(wall);
    state.counters["cpu_s"] = bench::median(cpu);
    state.counters["ceiling_wall_s"] = bench::median(ceilingWall);
    state.counters["ceiling_cpu_s"] = bench::median(ceilingCpu);
    state.counters["wall_ratio"] = bench::median(wallRatio);
    state.counters["cpu_ratio"] = bench::median(cpuRatio);
    state.counters["peak_MiB"] = bench::median(peak);
    if (wholeShow) state.counters["x_realtime"] = work().emulatedSeconds / bench::median(wall);
}

void BM_Headless(benchmark::State& state) { pairs(state, lumorix({}), ceilingWork({}), runsPerRow()); }

// The same, against a ceiling that makes no audio either (nobody listens).
void BM_HeadlessQuietCeiling(benchmark::State& state) {
    pairs(state, lumorix({}), ceilingWork({}, false), runsPerRow());
}

void BM_Wav(benchmark::State& state) {
    std::string ours = (bench::scratch("out") / "ours.wav").string(),
                theirs = (bench::scratch("out") / "ceiling.wav").string();
    pairs(state, lumorix({"--wav", ours}), ceilingWork({"--wav", theirs}), runsPerRow());
}

// The same, against a ceiling that makes its WAV last as lumorix does (synced,
// renamed into place).
void BM_WavSynced(benchmark::State& state) {
    std::string ours = (bench::scratch("out") / "ours.wav").string(),
                theirs = (bench::scratch("out") / "ceiling.wav").string();
    pairs(state, lumorix({"--wav", ours}), ceilingWork({"--wav-synced", theirs}), runsPerRow());
}

void BM_FrameLog(benchmark::State& state) {
    std::string ours = (bench::scratch("out") / "ours.log").string(),
                theirs = (bench::scratch("out") / "ceiling.log").string();
    pairs(state, lumorix({"--frame-log", ours}), ceilingWork({"--frame-log", theirs, std::to_string(work().frames)}),
          runsPerRow());
}

void BM_Capture(benchmark::State& state) {
    std::string ours = bench::scratch("capture-ours").string(), theirs = bench::scratch("capture-ceiling").string();
    pairs(state, lumorix({"--capture", ours}), {ceilingPath(), "capture", bench::showCopy().string(), theirs},
          std::max(1, runsPerRow() / 5));
    state.counters["pictures"] = double(work().changedFrames);
}

void BM_StartToSetupScreen(benchmark::State& state) {
    pairs(state, lumorix({}, false), {ceilingPath(), "setup", bench::showCopy().string()}, runsPerRow(),
          pc::exitStatus::kNoInput, false);
}

void BM_WindowCpuPerMinute(benchmark::State& state) {
    if (!work().ok) {
        state.SkipWithError("no show to run (build the content first)");
        return;
    }
    bench::Xvfb x;
    if (x.display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const char* s = std::getenv("LUMORIX_BENCH_SECONDS");
    double seconds = s && std::atof(s) > 0 ? std::atof(s) : 60;
    std::vector<double> cpu;
    int status = 0;
    for (auto _ : state) {
        for (int i = 0; i < std::max(1, runsPerRow() / 5); ++i) {
            bench::ChildRun r = bench::runChild({bench::lumorixPath(), "--dir", bench::showCopy().string(), "--keys",
                                                 "Enter", "--max-seconds", std::to_string(seconds)},
                                                {"DISPLAY=" + x.display(), "SDL_AUDIODRIVER=dummy"});
            cpu.push_back(r.cpuSeconds / seconds * 60);
            status = r.status;
        }
    }
    state.counters["cpu_s_per_min"] = bench::median(cpu);
    state.counters["core_percent"] = bench::median(cpu) / 60 * 100;
    state.counters["anchor_cpu_s_per_min"] = kAnchorCpuPerMinute;
    state.counters["anchor_ratio"] = bench::median(cpu) / kAnchorCpuPerMinute;
    state.counters["status"] = status;
}

// The show's content built from an empty render cache on two CPUs (taskset -c
// 0,1) with the studio's own job count, once for every 5 pairs of the other rows.
void BM_StudioColdBuild(benchmark::State& state) {
    constexpr double kBudgetSeconds = 45;
    std::string studio = (bench::buildDir() / "tools" / "studio" / "lumorix-studio").string();
    fs::path out = bench::scratch("studio-out"), cache = bench::scratch("studio-cache");
    std::vector<double> wall, cpu;
    int status = 0;
    for (auto _ : state) {
        for (int i = 0; i < std::max(1, runsPerRow() / 5); ++i) {
            fs::remove_all(cache);
            fs::remove_all(out);
            bench::ChildRun r =
                bench::runChild({"/usr/bin/taskset", "-c", "0,1", studio, "build", out.string(),
                                 "--content=" LUMORIX_SOURCE_DIR "/content", "--cache=" + cache.string()});
            wall.push_back(r.wallSeconds), cpu.push_back(r.cpuSeconds);
            if (r.status != 0) status = r.status;
        }
    }
    if (status != 0) state.SkipWithError(("lumorix-studio ended with status " + std::to_string(status)).c_str());
    state.counters["wall_s"] = bench::median(wall);
    state.counters["cpu_s"] = bench::median(cpu);
    state.counters["cpus_busy_percent"] = bench::median(cpu) / bench::median(wall) / 2 * 100;
    state.counters["budget_s"] = kBudgetSeconds;
    state.counters["budget_ratio"] = bench::median(wall) / kBudgetSeconds;
}

BENCHMARK(BM_Headless)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_HeadlessQuietCeiling)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Wav)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_WavSynced)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_FrameLog)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Capture)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_StartToSetupScreen)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_WindowCpuPerMinute)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_StudioColdBuild)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
