// Real-time pacing, the one rule of every real-time host (the window, the page,
// headless --realtime): when emulated time may be reached on the wall clock.
//
// Emulated time follows wall time from the first moment it is paced, `speed`
// times as fast while fast-forward is on; a pause stops it; fallen more than
// kMaxLagNs behind (the host was busy, the machine was suspended), the run goes
// on from where it is instead of racing to catch up. Wall time is given in, in
// nanoseconds from any origin, so that the window's steady clock and the page's
// clock (which stands still while the page is paused) both serve; how a host
// waits (a sleep, the browser's scheduler) is its own affair.
#pragma once
#include <cstdint>

#include "pc/clock.h"

namespace host {

class Pacer {
public:
    // Emulated time may run this far ahead before a host waits.
    static constexpr pc::Nanoseconds kStepNs = 500000;
    // Fallen this far behind wall time, pacing starts afresh.
    static constexpr int64_t kMaxLagNs = 100000000;

    // Whether emulated time `target` is worth a look: at least kStepNs past
    // the last target that was.
    bool stepDue(pc::Nanoseconds target);
    // How long after wall time `nowNs` emulated time `target` is due: 0 when it
    // is due now or has passed. The first call after restart() starts pacing
    // there.
    int64_t waitNs(pc::Nanoseconds target, int64_t nowNs);
    // Paced afresh from the next waitNs() (power-on, or where a seek brought
    // the run).
    void restart();

    // Emulated time runs `factor` times as fast as wall time from `emulatedNow`
    // at wall time `nowNs` on.
    void setSpeed(int factor, pc::Nanoseconds emulatedNow, int64_t nowNs);
    int speed() const { return speed_; }
    // A pause holds emulated time where it is; resuming goes on from there.
    void pause(int64_t nowNs);
    void resume(int64_t nowNs);
    bool paused() const { return paused_; }

private:
    bool started_ = false;
    int64_t originNs_ = 0;  // wall time at which originEmu_ was due
    pc::Nanoseconds originEmu_ = 0;
    int speed_ = 1;
    pc::Nanoseconds lastStep_ = INT64_MIN / 2;
    bool paused_ = false;
    int64_t pauseStartNs_ = 0;
};

}  // namespace host
