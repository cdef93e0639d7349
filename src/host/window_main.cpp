// lumorix-window: the window host's program, which lumorix runs for a run in a
// window.
#include <utility>
#include <vector>

#include "host/launch/launch.h"
#include "host/window/window_host.h"
#include "host/window/window_run.h"

int main(int argc, char** argv) {
    std::vector<double> screenshots;
    host::HostRunner window{// The window takes the key script's timed F12 as its screenshots; they
                            // never reach the PC, not even in the runs that find the chapters.
                            [&](host::Options& o) { screenshots = host::WindowHost::takeScreenshotKeys(o.keyItems); },
                            [&](const host::Options& o, host::RunSession& session) {
                                return host::runWindow(o, session, std::move(screenshots));
                            }};
    return host::programMain(argc, argv, host::HostProgram::window, window);
}
