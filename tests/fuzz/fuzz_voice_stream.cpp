// Creative Voice blocks as the built-in voice driver plays them: the input is
// the block stream, placed so that it ends where conventional memory ends (so
// nothing of an earlier input follows it); the driver plays it in emulated time
// until it ends or for at most 50 ms (a stream of one-sample blocks is some
// thousands of segments by then), with pause, continue and break-loop
// calls along the way as the input's first byte asks. The status word must be 0
// once output has ended.
#include <algorithm>
#include <cstdint>

#include "fuzz_machine.h"
#include "pc/voice_driver.h"
#include "support/voice_driver_call.h"

namespace {

constexpr pc::FarPtr kImage{0x1000, 0};
constexpr pc::FarPtr kStatus{pc::layout::kProgramDataSeg, 0x0010};
constexpr size_t kMaxBytes = 0x60000;  // from 40000h up to A0000h

pc::Registers call(pc::Machine& m, uint16_t function, uint16_t ax = 0, pc::FarPtr esdi = {}) {
    return testing_support::callVoiceDriver(m, kImage, function, ax, esdi);
}

pc::Machine& ready() {
    static pc::Machine& m = []() -> pc::Machine& {
        pc::Machine& machine = fuzz::machine();
        testing_support::loadVoiceDriver(machine, kImage);
        call(machine, 1, 0x220);
        call(machine, 2, 7);
        if (call(machine, 3).ax != 0) __builtin_trap();
        call(machine, 5, 0, kStatus);
        return machine;
    }();
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxBytes) return 0;
    pc::Machine& m = ready();
    uint8_t calls = data[0];
    ++data;
    --size;
    uint32_t at = pc::layout::kHeapLimit - uint32_t(size);
    m.memory().writeBlock(at, data, uint32_t(size));
    call(m, 6, 0, pc::FarPtr{uint16_t(at >> 4), uint16_t(at & 15)});
    const pc::Nanoseconds end = m.now() + 50 * pc::kNsPerMs;
    for (int step = 0; m.voiceDriver().outputRunning() && m.now() < end; ++step) {
        // Now and then a call of the program's while it plays.
        if (step < 8 && (calls >> step & 1)) {
            static const uint16_t functions[] = {10, 11, 12, 11};
            call(m, functions[step % 4]);
        }
        m.idle(std::min(end, m.now() + 5 * pc::kNsPerMs));
    }
    bool running = m.voiceDriver().outputRunning();
    call(m, 8);
    if (!running && (m.memory().read16(kStatus.linear()) & 0xFF) != 0) fuzz::disagree();
    return 0;
}
