// One virtual PC for a fuzz target's process, made ready for each input cheaply
// instead of built anew: its folder the work folder, attached to the program's
// modules.
#pragma once
#include <functional>

#include "fuzz_files.h"
#include "pc/machine.h"

namespace fuzz {

// A host that has no input to give and drops the sound.
class QuietHost : public pc::HostLink {
public:
    bool waitingForInput(pc::MachineControl&) override { return false; }
};

pc::Machine& machine();
// Ready for the next input: no file open, the heap empty (from `heapStart`),
// and the program's modules as at the start of a run.
void nextInput(uint32_t heapStart = pc::layout::kHeapStart);
// Runs `body` to its end or to the end of the program it runs (ProgramEnd).
void runGuarded(const std::function<void()>& body);

}  // namespace fuzz
