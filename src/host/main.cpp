// lumorix: the show on a virtual PC, headless here; in a window or into a video
// file through the programs of those hosts (see launch.h).
#include "host/headless/headless_run.h"
#include "host/launch/launch.h"

int main(int argc, char** argv) {
    return host::programMain(argc, argv, host::HostProgram::headless, {{}, host::runHeadless});
}
