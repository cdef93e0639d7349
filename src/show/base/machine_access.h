// The machine the program runs on. The program is written as the DOS program it
// is: plain functions on module state that reach the hardware, BIOS and DOS
// through this one machine.
#pragma once
#include "pc/machine.h"

namespace show {

// The machine of the current run. Set by runProgram (and by tests) before any
// module is used.
pc::Machine& machine();
void attachMachine(pc::Machine* m);

// Shorthands for what nearly every module touches.
inline pc::Memory& mem() { return machine().memory(); }
inline pc::Crt& crt() { return machine().crt(); }

// The program's data segment: globals that other code reaches by address live
// at fixed offsets in it.
namespace dataSeg {
inline constexpr uint16_t kVoiceStatus = 0x0010;  // the voice driver's status word
}

}  // namespace show
