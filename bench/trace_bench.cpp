// What the machine's trace costs. Off, each place that could trace tests a mask:
// port reads at the VGA's status port, the busiest path a trace point sits on,
// cost the same with the trace off as with no trace attached at all; the whole
// show runs as fast with the trace off as the show benchmark's run. On, every
// line is formatted and handed to the host (here counted and dropped).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "bench_shows.h"
#include "host/common/key_script.h"
#include "pc/io_bus.h"
#include "pc/machine.h"
#include "pc/ports_and_modes.h"
#include "pc/trace.h"
#include "show/program/program.h"

namespace {

namespace fs = std::filesystem;

class CountingHost : public pc::HostLink {
public:
    explicit CountingHost(std::vector<host::KeyItem> items = {}) : keys_(std::move(items)) {}
    void attach(pc::MachineControl& c) { keys_.attach(c); }
    bool waitingForInput(pc::MachineControl& c) override { return keys_.supply(c); }
    bool pacesTime() const override { return false; }
    void trace(const pc::TraceEvent& e) override {
        bytes += e.text.size();
        ++lines;
    }
    uint64_t lines = 0, bytes = 0;

private:
    host::KeyFeeder keys_;
};

// range(0): 0 no trace attached, 1 attached and off, 2 on for another
// category (dos), 3 on for ports.
void BM_StatusPortReads(benchmark::State& state) {
    CountingHost host;
    pc::Clock clock;
    pc::Trace trace(host, clock);
    pc::IoBus io;
    uint8_t status = 0;
    auto range = io.map(
        pc::port::kInputStatus, 1, [&](uint16_t) { return status ^= 8; }, nullptr);
    if (state.range(0) > 0) io.setTrace(&trace);
    if (state.range(0) == 2) trace.setMask(pc::traceCategory::kDos);
    if (state.range(0) == 3) trace.setMask(pc::traceCategory::kPorts);
    for (auto _ : state) benchmark::DoNotOptimize(io.in8(pc::port::kInputStatus));
    state.counters["lines"] = double(host.lines);
}
BENCHMARK(BM_StatusPortReads)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

// The whole show on the real datafiles, the trace set to range(0) as a mask.
void BM_WholeShowTraced(benchmark::State& state) {
    fs::path dir = bench_shows::contentCopy();
    if (dir.empty()) {
        state.SkipWithError("no datafiles (build the content first)");
        return;
    }
    std::string error;
    auto keys = host::parseKeyScript("Enter", error);
    uint64_t lines = 0;
    double emulated = 0, wall = 0;
    for (auto _ : state) {
        fs::remove(dir / "LUMORIX.CFG");
        pc::Settings settings;
        settings.directory = dir;
        CountingHost host(*keys);
        pc::Machine m(settings, host);
        host.attach(m);
        m.trace().setMask(uint32_t(state.range(0)));
        auto start = std::chrono::steady_clock::now();
        pc::ProgramEnd end = show::runProgram(m);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        emulated += double(m.clock().now()) / 1e9;
        lines = host.lines;
        if (end.status != 0) state.SkipWithError("the show did not end with status 0");
    }
    state.counters["lines"] = double(lines);
    state.counters["x_realtime"] = emulated / wall;
}
BENCHMARK(BM_WholeShowTraced)
    ->Arg(0)
    ->Arg(pc::traceCategory::kDos | pc::traceCategory::kXms)
    ->Arg(pc::traceCategory::kAll)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
