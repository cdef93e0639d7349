/*
 * Derives each due time from one pair of origins, a wall time and the emulated time due then,
 * instead of adding up waits.
 */
#include "host/player/pacer.h"

namespace host {

bool Pacer::stepDue(pc::Nanoseconds target) {
    if (target - lastStep_ < kStepNs) return false;
    lastStep_ = target;
    return true;
}

int64_t Pacer::waitNs(pc::Nanoseconds target, int64_t nowNs) {
    if (!started_) {
        started_ = true;
        originNs_ = nowNs;
        originEmu_ = target;
        return 0;
    }
    // At speed 8, a target 8 ms past originEmu_ is due 1 ms after originNs_.
    int64_t due = originNs_ + (target - originEmu_) / speed_;
    if (nowNs - due > kMaxLagNs) {
        originNs_ = nowNs;
        originEmu_ = target;
        return 0;
    }
    return due > nowNs ? due - nowNs : 0;
}

void Pacer::restart() {
    started_ = false;
    // Far enough back that the next step is due; halving leaves the subtraction in stepDue() room.
    lastStep_ = INT64_MIN / 2;
}

void Pacer::setSpeed(int factor, pc::Nanoseconds emulatedNow, int64_t nowNs) {
    if (factor < 1) factor = 1;
    if (factor == speed_) return;
    // Paced afresh from this moment at the new speed (also for a wait under
    // way, whose target lies ahead).
    if (started_) {
        originNs_ = nowNs;
        originEmu_ = emulatedNow;
    }
    speed_ = factor;
}

void Pacer::pause(int64_t nowNs) {
    if (paused_) return;
    paused_ = true;
    pauseStartNs_ = nowNs;
}

void Pacer::resume(int64_t nowNs) {
    if (!paused_) return;
    paused_ = false;
    // After a 3 s pause due times move 3 s later, so the pause does not count as lag.
    if (started_) originNs_ += nowNs - pauseStartNs_;
}

}  // namespace host
