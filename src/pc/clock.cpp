#include "pc/clock.h"

namespace pc {

Clock::EventId Clock::schedule(Nanoseconds at, Action action) {
    if (at < now_) at = now_;
    EventId id = nextId_++;
    queue_.emplace(Key{at, id}, std::move(action));
    when_[id] = at;
    return id;
}

void Clock::cancel(EventId id) {
    auto it = when_.find(id);
    if (it == when_.end()) return;
    queue_.erase(Key{it->second, id});
    when_.erase(it);
}

bool Clock::pending(EventId id) const { return when_.count(id) != 0; }

Nanoseconds Clock::nextEventTime() const { return queue_.empty() ? -1 : queue_.begin()->first.at; }

void Clock::runDue(Nanoseconds upTo) {
    while (!queue_.empty() && queue_.begin()->first.at <= upTo) {
        auto node = queue_.extract(queue_.begin());
        when_.erase(node.key().id);
        if (node.key().at > now_) {
            if (pacer_) pacer_(node.key().at);
            now_ = node.key().at;
        }
        node.mapped()();
    }
}

void Clock::advanceTo(Nanoseconds target) {
    if (target < now_) return;
    runDue(target);
    if (target > now_) {
        if (pacer_) pacer_(target);
        now_ = target;
    }
}

bool Clock::advanceToNextEvent() {
    if (queue_.empty()) return false;
    advanceTo(queue_.begin()->first.at);
    return true;
}

void Clock::charge(int64_t picoseconds) {
    chargePs_ += picoseconds;
    if (chargePs_ >= 1000) {
        Nanoseconds ns = chargePs_ / 1000;
        chargePs_ -= ns * 1000;
        advanceBy(ns);
    }
}

}  // namespace pc
