// The recording host: the run headless, faster than real time, into a video
// file with its sound; Ctrl-C (or SIGTERM) ends it at the next retrace with a
// file that plays (status 130).
#pragma once
#include "host/common/options.h"
#include "host/session/run_session.h"

namespace host {

int runRecording(const Options& o, RunSession& session);

}  // namespace host
