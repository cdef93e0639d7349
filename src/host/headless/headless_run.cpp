#include "host/headless/headless_run.h"

#include <chrono>
#include <thread>

namespace host {

namespace {
int64_t wallNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

void RealtimePacer::pace(pc::Nanoseconds target) {
    int64_t now = wallNs();
    if (wallStartNs_ < 0) wallStartNs_ = now - target;
    int64_t due = wallStartNs_ + target;
    // Sleep only when emulated time is well ahead; small steps add up first.
    if (due - now > 1000000) std::this_thread::sleep_for(std::chrono::nanoseconds(due - now));
}

int runHeadless(const Options& o, RunSession& session) {
    RealtimePacer pacer;
    if (o.realtime) session.setPresenter(&pacer);
    session.stopAtSignals(
        o.frameLog.empty() && o.wavFile.empty() && o.captureDir.empty() ? "" : "the outputs hold the run up to here");
    pc::ProgramEnd end = session.run();
    return session.report(end);
}

}  // namespace host
