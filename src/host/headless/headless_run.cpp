#include "host/headless/headless_run.h"

#include <thread>

#include "host/player/wall_clock.h"

namespace host {

void RealtimePacer::pace(pc::Nanoseconds target) {
    if (!pacer_.stepDue(target)) return;
    // Sleep only when emulated time is well ahead; small steps add up first.
    int64_t wait = pacer_.waitNs(target, wallNs());
    if (wait > 1000000) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
}

int runHeadless(const Options& o, RunSession& session) {
    RealtimePacer pacer;
    if (o.realtime) session.setPresenter(&pacer);
    session.stopAtSignals(session.writesOutputs() ? "the outputs hold the run up to here" : "");
    pc::ProgramEnd end = session.run();
    return session.report(end);
}

}  // namespace host
