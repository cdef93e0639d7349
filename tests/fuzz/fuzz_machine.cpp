#include "fuzz_machine.h"

#include <algorithm>
#include <memory>

#include "show/base/machine_access.h"
#include "show/program/program.h"

namespace fuzz {

namespace {

struct Rig {
    QuietHost host;
    std::unique_ptr<pc::Machine> machine;
    std::unique_ptr<show::MachineAttachment> attached;
    Rig() {
        pc::Settings s;
        s.directory = workDir();
        // The fast machine: loading takes no emulated time, so reading a large
        // file does not run through retraces (and their frames) as it goes.
        s.cpuMhz = 0;
        s.beamFrames = false;
        machine = std::make_unique<pc::Machine>(s, host);
        attached = std::make_unique<show::MachineAttachment>(*machine);
    }
};

Rig& rig() {
    static Rig r;
    return r;
}

}  // namespace

pc::Machine& machine() { return *rig().machine; }

void nextInput(uint32_t heapStart) {
    pc::Machine& m = machine();
    m.dos().dropAll();
    uint32_t kb = std::min(m.settings().conventionalKb, pc::Settings::kMaxConventionalKb);
    m.heap().reset(heapStart, std::min(kb * 1024, pc::layout::kHeapLimit - heapStart));
    show::resetModules();
}

void runGuarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const pc::ProgramEnd&) {
    }
}

}  // namespace fuzz
