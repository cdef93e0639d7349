// From the setup screen to the exit: preparation, the show and shutdown.
#pragma once

namespace show {

// Runs the setup screen, the show and its shutdown. Returns when the program
// should exit with code 0.
void runShow();

// Resets the state of the modules of the show itself.
void initShowModules();

}  // namespace show
