// The sound card's output stage: one emulated minute of a voice sample that
// loops endlessly at 11 kHz (resampled to 44.1 kHz), beside a minute of silence,
// as the headless host receives it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "pc/machine.h"
#include "support/voice_driver_call.h"

namespace {

class Sink : public pc::HostLink {
public:
    void audio(const int16_t* samples, size_t count) override {
        for (size_t i = 0; i < count; i += 64) sum += samples[i];
        total += count;
    }
    int64_t sum = 0;
    uint64_t total = 0;
};

void BM_VoiceOutputMinute(benchmark::State& state) {
    bool playing = state.range(0) != 0;
    Sink sink;
    pc::Machine m(pc::Settings{}, sink);
    const pc::FarPtr image{0x2000, 0}, data{0x3000, 0};
    testing_support::loadVoiceDriver(m, image);
    // An endless repeat of 20000 samples at time constant 165 (10989 Hz).
    std::vector<uint8_t> blocks = {6, 2, 0, 0, 0xFF, 0xFF, 1, 0x22, 0x4E, 0, 165, 0};
    for (int i = 0; i < 20000; ++i) blocks.push_back(uint8_t(128 + std::lround(100 * std::sin(i * 0.25))));
    for (uint8_t b : {7, 0, 0, 0, 0}) blocks.push_back(b);
    m.memory().writeBlock(data.linear(), blocks.data(), uint32_t(blocks.size()));
    auto call = [&](uint16_t bx, uint16_t ax, pc::FarPtr esdi) {
        testing_support::callVoiceDriver(m, image, bx, ax, esdi);
    };
    call(1, 0x220, {});
    call(2, 7, {});
    call(3, 0, {});
    if (playing) call(6, 0, data);
    for (auto _ : state) m.clock().advanceBy(60 * pc::kNsPerSecond);
    benchmark::DoNotOptimize(sink.sum);
    state.SetItemsProcessed(int64_t(sink.total));
}
BENCHMARK(BM_VoiceOutputMinute)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
