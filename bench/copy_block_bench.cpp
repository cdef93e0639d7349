// copyBlock of a whole picture into screen memory, beside a plain memcpy of the
// same 64000 bytes. copyBlock's emulated cost is the VGA bus time it charges;
// this measures what it costs the host.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "show/base/machine_access.h"
#include "show/base/vga_access.h"
#include "show/program/program.h"

namespace {

void BM_CopyBlockPicture(benchmark::State& state) {
    pc::HostLink link;
    pc::Machine m(pc::Settings{}, link);
    show::MachineAttachment attached(m);
    show::resetModules();
    show::setVideoMode(0x13);
    pc::FarPtr picture = m.getMem(show::kPictureBytes);
    for (uint32_t i = 0; i < show::kPictureBytes; ++i) m.memory().write8(picture.linear() + i, uint8_t(i * 7));
    for (auto _ : state) {
        show::copyBlock(picture, show::screenAt(0, 0), show::kPictureBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * show::kPictureBytes);
}
BENCHMARK(BM_CopyBlockPicture);

void BM_CopyBlockPictureMemcpy(benchmark::State& state) {
    std::vector<uint8_t> from(show::kPictureBytes), to(show::kPictureBytes);
    for (size_t i = 0; i < from.size(); ++i) from[i] = uint8_t(i * 7);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * show::kPictureBytes);
}
BENCHMARK(BM_CopyBlockPictureMemcpy);

}  // namespace
