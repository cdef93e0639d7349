// The headless host: the run in virtual time, as fast as the host computes it
// and the same every time, or with --realtime paced to wall time.
#pragma once
#include "host/common/options.h"
#include "host/session/run_session.h"

namespace host {

// Sleeps whenever emulated time runs ahead of wall time.
class RealtimePacer : public Presenter {
public:
    void pace(pc::Nanoseconds target) override;
    bool takesAudio() const override { return false; }

private:
    int64_t wallStartNs_ = -1;
};

// Runs the session headless; gives the exit status.
int runHeadless(const Options& o, RunSession& session);

}  // namespace host
