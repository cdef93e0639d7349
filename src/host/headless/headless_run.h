// The headless host: the run in virtual time, as fast as the host computes it
// and the same every time, or with --realtime paced to wall time by the
// player's pacer.
#pragma once
#include "host/common/options.h"
#include "host/player/pacer.h"
#include "host/session/presenter.h"
#include "host/session/run_session.h"

namespace host {

// Sleeps whenever emulated time runs ahead of wall time.
class RealtimePacer : public Presenter {
public:
    void start(pc::MachineControl&) override { pacer_.restart(); }
    void pace(pc::Nanoseconds target) override;
    bool takesAudio() const override { return false; }

private:
    Pacer pacer_;
};

// Runs the session headless; gives the exit status.
int runHeadless(const Options& o, RunSession& session);

}  // namespace host
