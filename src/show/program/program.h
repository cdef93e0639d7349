// The program: from entry to exit.
#pragma once
#include <string>
#include <vector>

#include "pc/machine.h"

namespace show {

// Resets every module's state, as at the start of a fresh run: the one list of
// the program's modules (each layer below keeps the list of its own).
void resetModules();

// The files the program reads from its folder: the datafiles, the voice driver
// and the configuration file.
std::vector<std::string> programFiles();

// The program's main line. Ends by throwing pc::ProgramEnd, as a DOS program
// ends by calling DOS.
[[noreturn]] void programMain();

// Runs the program on a machine and gives its exit status and, when the machine
// stopped it, a message for the user.
pc::ProgramEnd runProgram(pc::Machine& machine);

}  // namespace show
