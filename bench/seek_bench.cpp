// How long a seek takes: from the moment a presenter asks for it to the moment
// the run goes on at the target, the replay in virtual time included, for
// targets across the show (on the real datafiles when the build has made them,
// else on the tiny ones), and for --list-chapters' run to the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench_shows.h"
#include "host/common/options.h"
#include "host/session/run_session.h"
#include "pc/vga.h"

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<host::RunSession> openSession(const std::filesystem::path& dir) {
    std::string error;
    auto o = host::parseOptions({"--dir", dir.string(), "--keys", "Enter"}, error);
    return o ? host::RunSession::open(*o, error) : nullptr;
}

std::filesystem::path showDir() {
    auto dir = bench_shows::contentCopy();
    return dir.empty() ? bench_shows::tinyShow(true) : dir;
}

// Asks for the seek at the run's 40th retrace and stops the run where the
// seek has brought it.
class Seeker : public host::Presenter {
public:
    Seeker(host::RunSession& s, uint64_t target) : session_(s), target_(target) {}
    void start(pc::MachineControl& c) override {
        if (++starts_ < 2) return;
        seconds = std::chrono::duration<double>(Clock::now() - asked_).count();
        landed = session_.retrace();
        c.stop(0, {});
    }
    void frame(const pc::FrameView& f) override {
        if (starts_ == 1 && f.retrace == 40) {
            asked_ = Clock::now();
            session_.seekTo(target_);
        }
    }
    double seconds = 0;
    uint64_t landed = 0;

private:
    host::RunSession& session_;
    uint64_t target_;
    int starts_ = 0;
    Clock::time_point asked_;
};

// Arg: where to, in tenths of the show's length (10: its last second).
void BM_Seek(benchmark::State& state) {
    auto dir = showDir();
    auto probe = openSession(dir);
    const host::Survey& survey = probe->survey();
    uint64_t last = survey.endRetrace;
    uint64_t target = state.range(0) >= 10 ? last - 70 : last * uint64_t(state.range(0)) / 10;
    std::vector<double> times;
    for (auto _ : state) {
        auto s = openSession(dir);
        Seeker seeker(*s, target);
        s->setPresenter(&seeker);
        s->run();
        times.push_back(seeker.seconds);
        state.SetIterationTime(seeker.seconds);
        if (seeker.landed != target) state.SkipWithError("the seek landed elsewhere");
    }
    state.counters["target_s"] = double(pc::Vga::retraceStart(target)) / 1e9;
    std::sort(times.begin(), times.end());
    if (times.empty()) return;
    state.counters["median_ms"] = times[times.size() / 2] * 1000;
    state.counters["worst_ms"] = times.back() * 1000;
}

void BM_ListChapters(benchmark::State& state) {
    auto dir = showDir();
    for (auto _ : state) {
        auto s = openSession(dir);
        benchmark::DoNotOptimize(s->survey().chapters.size());
    }
}

BENCHMARK(BM_Seek)
    ->Arg(1)
    ->Arg(3)
    ->Arg(5)
    ->Arg(7)
    ->Arg(9)
    ->Arg(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK(BM_ListChapters)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
