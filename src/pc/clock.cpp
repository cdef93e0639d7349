/*
 * Holds pending events in a vector sorted latest first, so the next one comes off the back without
 * shifting the others. Whatever changes the queue calls noteFirst() afterwards, because the inline
 * advanceTo() compares only with that noted instant before it enters runTo().
 */
#include "pc/clock.h"

#include "pc/trace.h"

#include <algorithm>

namespace pc {

Clock::EventId Clock::schedule(Nanoseconds at, Action action, const char* name) {
    if (at < now_) at = now_;
    EventId id = nextId_++;
    // After every event that runs before it: those due later, and, at the same
    // instant, those scheduled earlier (which run first).
    auto place = std::find_if(queue_.rbegin(), queue_.rend(), [at](const Event& e) { return e.at > at; });
    queue_.insert(place.base(), Event{at, id, std::move(action), name});
    noteFirst();
    return id;
}

void Clock::cancel(EventId id) {
    auto it = std::find_if(queue_.begin(), queue_.end(), [id](const Event& e) { return e.id == id; });
    if (it == queue_.end()) return;
    queue_.erase(it);
    noteFirst();
}

bool Clock::pending(EventId id) const {
    return std::any_of(queue_.begin(), queue_.end(), [id](const Event& e) { return e.id == id; });
}

void Clock::runTo(Nanoseconds target) {
    if (target < now_) return;
    while (!queue_.empty() && queue_.back().at <= target) {
        // The event is out of the queue before its action runs, so the action may schedule, cancel
        // or move time itself; the loop then looks at the back afresh.
        Event e = std::move(queue_.back());
        queue_.pop_back();
        noteFirst();
        if (e.at > now_) {
            if (pacer_) pacer_(e.at);
            now_ = e.at;
        }
        if (trace_ && trace_->on(traceCategory::kEvents)) trace_->say(traceCategory::kEvents, "%s", e.name);
        e.action();
    }
    if (target > now_) {
        if (pacer_) pacer_(target);
        now_ = target;
    }
}

bool Clock::advanceToNextEvent() {
    if (queue_.empty()) return false;
    runTo(queue_.back().at);
    return true;
}

int64_t Clock::chargeBefore(Nanoseconds t) const {
    if (t <= now_) return 0;
    // now + (chargePs + p) / 1000 < t  <=>  p < (t - now) * 1000 - chargePs
    if (t - now_ > INT64_MAX / 1000 - 1) return INT64_MAX;
    // With t 2 ns ahead and 300 ps already gathered this gives 1700: charging that makes 2000 ps,
    // exactly 2 ns.
    return std::max<int64_t>(0, (t - now_) * 1000 - chargePs_);
}

}  // namespace pc
