// A headless run of 10000 retraces in mode 13h (a program loop calling
// waitRetrace), beside a memcpy of the bytes of the same 10000 frames (screen
// memory and DAC). With `hashed`, every frame is hashed as --frame-log does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "pc/frame_hash.h"
#include "show/base/machine_access.h"
#include "show/base/vga_access.h"
#include "show/program/program.h"

namespace {

constexpr int kRetraces = 10000;
constexpr size_t kFrameBytes = show::kPictureBytes + show::kPaletteBytes;

// Counts the frames and, when asked, hashes each as the frame log does.
class Hasher : public pc::HostLink {
public:
    explicit Hasher(bool hashed) : hashed_(hashed) {}
    void frame(const pc::FrameView& f) override {
        ++frames;
        if (hashed_) sum += pc::hashFrame(f);
    }
    uint64_t sum = 0, frames = 0;

private:
    bool hashed_;
};

void BM_HeadlessRetraces(benchmark::State& state) {
    bool hashed = state.range(0) != 0;
    Hasher hasher(hashed);
    pc::Machine m(pc::Settings{}, hasher);
    show::MachineAttachment attached(m);
    show::resetModules();
    show::setVideoMode(0x13);
    for (auto _ : state) {
        for (int i = 0; i < kRetraces; ++i) show::waitRetrace();
    }
    benchmark::DoNotOptimize(hasher.sum);
    state.SetBytesProcessed(int64_t(state.iterations()) * kRetraces * int64_t(kFrameBytes));
    state.counters["frames"] = double(hasher.frames);
}
BENCHMARK(BM_HeadlessRetraces)->ArgName("hashed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_HeadlessRetracesMemcpy(benchmark::State& state) {
    std::vector<uint8_t> from(kFrameBytes, 0x5A), to(kFrameBytes);
    for (auto _ : state) {
        for (int i = 0; i < kRetraces; ++i) {
            from[0] = uint8_t(i);
            std::memcpy(to.data(), from.data(), kFrameBytes);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRetraces * int64_t(kFrameBytes));
}
BENCHMARK(BM_HeadlessRetracesMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace
