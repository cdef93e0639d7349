// How fast a recording is made and how much memory it takes, beside the
// encoder's own ceiling: the same frames (lumorix_raw_frames, the recorder's own
// conversion) piped to the ffmpeg command line with the recorder's encoder
// settings, the sound from a WAV of the same run (ceiling_command.h). The two
// commands run in turn, A B A B, and the ratio is taken pair by pair.
// bench/record_ceiling.sh prints both commands for timing them as whole
// processes.
//
// Args: quality (0 good, 1 fast) and size (0 1440x1080 at 60 fps, the
// default; 1 1280x800, 2 960x720, 3 1600x1200, 4 2880x2160, at the VGA's
// rate). On the real datafiles a stretch of 31 s of the show from the start of
// scene 1 (LUMORIX_BENCH_WHOLE=1: the whole show); without them the fatal
// error screen for 20 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ceiling_command.h"
#include "child_run.h"
#include "host/record/recorder.h"

namespace {

using namespace bench;
namespace fs = std::filesystem;

struct Size {
    const char* size;
    const char* fps;
};
const Size kSizes[] = {
    {"1440x1080", "60"}, {"1280x800", "vga"}, {"960x720", "vga"}, {"1600x1200", "vga"}, {"2880x2160", "vga"}};

std::vector<std::string> stretch() {
    std::vector<std::string> a = showArgs();
    bool whole = std::getenv("LUMORIX_BENCH_WHOLE") && std::string(std::getenv("LUMORIX_BENCH_WHOLE")) == "1";
    if (!haveContent()) a.insert(a.end(), {"--keys", "@20:Enter"});
    else if (!whole) a.insert(a.end(), {"--start-at", "scene:1", "--end-at", "0:45"});
    return a;
}

void BM_RecordingAgainstCeiling(benchmark::State& state) {
    auto quality = state.range(0) ? host::RecordQuality::Fast : host::RecordQuality::Good;
    const Size size = kSizes[state.range(1)];
    fs::path tmp = fs::temp_directory_path() / ("lumorix-record-bench-" + std::to_string(::getpid()));
    std::vector<std::string> run = stretch();
    run.insert(run.end(), {"--record-size", size.size, "--fps", size.fps, "--record-quality",
                           quality == host::RecordQuality::Fast ? "fast" : "good"});
    // Worked out before the scratch folder is made, which a skip would leave.
    host::RecordingPlan plan;
    std::string error;
    if (!ceiling_command::plan(run, (tmp / "ours.mp4").string(), plan, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    fs::create_directories(tmp);
    const std::string rawFrames = (buildDir() / "bench" / "lumorix_raw_frames").string();
    // The sound as the recorder hears it, at its rate.
    std::vector<std::string> sound{rawFrames, "--wav", (tmp / "sound.wav").string()};
    sound.insert(sound.end(), run.begin(), run.end());
    runChild(sound);
    std::vector<std::string> ours{lumorixPath(), "--record", (tmp / "ours.mp4").string()};
    ours.insert(ours.end(), run.begin(), run.end());
    std::string pipeline = ceiling_command::pipeline(rawFrames, run, plan.settings, (tmp / "sound.wav").string(),
                                                     (tmp / "ceiling.mp4").string());
    std::vector<double> ratios;
    double oursWall = 0, ceilingWall = 0, peak = 0, ceilingPeak = 0;
    for (auto _ : state) {
        ChildRun a = runChild(ours);
        ChildRun b = runChild({"/bin/sh", "-c", pipeline});
        if (a.status != 0 || b.status != 0) {
            state.SkipWithError("a recording failed");
            break;
        }
        ratios.push_back(a.wallSeconds / b.wallSeconds);
        oursWall += a.wallSeconds;
        ceilingWall += b.wallSeconds;
        peak = std::max(peak, a.peakMb);
        ceilingPeak = std::max(ceilingPeak, b.peakMb);
        state.SetIterationTime(a.wallSeconds);
    }
    std::error_code ec;
    double seconds = 0;
    {
        // The recording's length in the show: the WAV's samples at its rate.
        auto bytes = fs::file_size(tmp / "sound.wav", ec);
        seconds = ec ? 0 : double(bytes - 44) / 2 / plan.settings.audioRateHz;
    }
    fs::remove_all(tmp, ec);
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    double n = double(ratios.size());
    state.counters["show_s"] = seconds;
    state.counters["x_realtime"] = seconds / (oursWall / n);
    state.counters["ceiling_x_realtime"] = seconds / (ceilingWall / n);
    state.counters["time_vs_ceiling"] = ratios[ratios.size() / 2];  // median of the pairs
    state.counters["peak_MB"] = peak * 1.048576;                    // from MiB
    state.counters["ceiling_peak_MB"] = ceilingPeak * 1.048576;
    state.SetLabel(std::string(state.range(0) ? "fast " : "good ") + size.size + " at " + size.fps);
}

BENCHMARK(BM_RecordingAgainstCeiling)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
