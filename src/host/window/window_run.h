// Runs the session in the window host.
#pragma once
#include "host/common/options.h"
#include "host/session/run_session.h"

namespace host {

// Gives the exit status; kBadUsage when no window can be opened.
int runWindow(const Options& o, RunSession& session);

}  // namespace host
