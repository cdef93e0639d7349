// Runs the session in the window host.
#pragma once
#include <vector>

#include "host/common/options.h"
#include "host/session/run_session.h"

namespace host {

// Gives the exit status; kBadUsage when no window can be opened. `screenshots`:
// the emulated times of the key script's F12 presses (WindowHost::takeScreenshotKeys).
int runWindow(const Options& o, RunSession& session, std::vector<double> screenshots);

}  // namespace host
