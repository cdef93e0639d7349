// The machine the program runs on. The program is written as the DOS program it
// is: plain functions on module state that reach the hardware, BIOS and DOS
// through this one machine.
#pragma once
#include "pc/machine.h"

namespace show {

// The machine of the current run: the one a MachineAttachment holds.
pc::Machine& machine();

// Attaches a machine to the program for as long as it lives (runProgram, tests,
// benchmarks), and lets go of it when destroyed, also when an exception leaves
// the run. An attachment made while another holds gives the earlier machine back
// when it ends.
class MachineAttachment {
public:
    explicit MachineAttachment(pc::Machine& m);
    ~MachineAttachment();
    MachineAttachment(const MachineAttachment&) = delete;
    MachineAttachment& operator=(const MachineAttachment&) = delete;

private:
    pc::Machine* previous_;
};

// Shorthands for what nearly every module touches.
inline pc::Memory& mem() { return machine().memory(); }
inline pc::Crt& crt() { return machine().crt(); }

// The program's data segment: globals that other code reaches by address live
// at fixed offsets in it.
namespace dataSeg {
inline constexpr uint16_t kVoiceStatus = 0x0010;  // the voice driver's status word
}

}  // namespace show
