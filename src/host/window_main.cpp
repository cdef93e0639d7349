// lumorix-window: the window host's program, which lumorix runs for a run in a
// window.
#include "host/launch.h"
#include "host/window/window_run.h"

int main(int argc, char** argv) { return host::programMain(argc, argv, host::HostProgram::window, host::runWindow); }
