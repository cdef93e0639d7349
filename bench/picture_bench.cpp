// The recorder's own work per changed frame: a mode 13h frame (or the text
// screen) made into the recording's picture at each size, on the main thread
// before the encoder gets it.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/record/picture_builder.h"
#include "pc/host_link.h"

namespace {

const std::pair<int, int> kSizes[] = {{1280, 800}, {960, 720}, {1600, 1200}, {2880, 2160}};

void BM_PictureBuild(benchmark::State& state) {
    auto [w, h] = kSizes[state.range(0)];
    bool text = state.range(1) != 0;
    std::vector<uint8_t> pixels(64000), dac(768), cells(4000);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + i / 320);
    for (size_t i = 0; i < dac.size(); ++i) dac[i] = uint8_t(i % 64);
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = uint8_t(i % 2 ? 0x1F : 'A' + i % 26);
    pc::FrameView f;
    f.mode = text ? 0x03 : 0x13;
    f.pixels = pixels.data();
    f.dac = dac.data();
    f.text = cells.data();
    host::PictureBuilder b(w, h, host::PictureBuilder::Format::Yuv420);
    std::vector<uint8_t> y(size_t(w) * h), u(y.size() / 4), v(y.size() / 4);
    uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    int strides[3] = {w, w / 2, w / 2};
    for (auto _ : state) {
        pixels[0]++;
        b.build(f, true, planes, strides);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + (text ? " text" : " 13h"));
}

BENCHMARK(BM_PictureBuild)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
