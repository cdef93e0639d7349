// The emulated clock and its queue of scheduled events.
//
// Time is counted in nanoseconds from power-on. Devices schedule events at emulated
// instants; advancing the clock runs every event that falls due on the way, each at
// its own instant, in time order (ties in the order they were scheduled). Nothing
// here reads the wall clock: a host that runs in real time is told, through the
// pacing hook, how far emulated time is about to move and sleeps accordingly.
//
// A machine has a handful of events pending at a time (the retrace, the sound
// card's tick, a voice block's end, keys): they are kept in a vector in time
// order, and moving time to an instant before the first of them costs a compare.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace pc {

class Trace;

using Nanoseconds = int64_t;
inline constexpr Nanoseconds kNsPerUs = 1000;
inline constexpr Nanoseconds kNsPerMs = 1000000;
inline constexpr Nanoseconds kNsPerSecond = 1000000000;

class Clock {
public:
    using EventId = uint64_t;
    using Action = std::function<void()>;
    // Called before time moves forward to the given instant (the host's pacing).
    using Pacer = std::function<void(Nanoseconds target)>;

    Nanoseconds now() const { return now_; }

    // Events carry a name, for the trace (see setEventTrace).
    EventId schedule(Nanoseconds at, Action action, const char* name = "unnamed");
    EventId scheduleIn(Nanoseconds delay, Action action, const char* name = "unnamed") {
        return schedule(now_ + delay, std::move(action), name);
    }
    void cancel(EventId id);
    bool pending(EventId id) const;

    // Moves time to `target`, running the events due up to and including it.
    void advanceTo(Nanoseconds target) {
        if (target >= firstDue_) return runTo(target);
        if (target > now_) {
            if (pacer_) pacer_(target);
            now_ = target;
        }
    }
    void advanceBy(Nanoseconds delta) { advanceTo(now_ + delta); }
    // Moves time to the earliest scheduled event and runs it. False when none.
    bool advanceToNextEvent();
    // The instant of the earliest event, or -1 when the queue is empty.
    Nanoseconds nextEventTime() const { return queue_.empty() ? -1 : firstDue_; }

    // Bus traffic: costs are counted in picoseconds so that single bytes add up
    // exactly; whole nanoseconds move the clock.
    void charge(int64_t picoseconds) {
        chargePs_ += picoseconds;
        if (chargePs_ >= 1000) {
            Nanoseconds ns = chargePs_ / 1000;
            chargePs_ -= ns * 1000;
            advanceBy(ns);
        }
    }
    // The charge in picoseconds that takes the clock to `t`: any less leaves it
    // before `t`; 0 when it is there already.
    int64_t chargeBefore(Nanoseconds t) const;

    void setPacer(Pacer pacer) { pacer_ = std::move(pacer); }
    // Each event's name, as it runs, while `on` says so (the machine's trace).
    void setEventTrace(const Trace* trace) { trace_ = trace; }

private:
    struct Event {
        Nanoseconds at;
        EventId id;
        Action action;
        const char* name;
    };
    void runTo(Nanoseconds target);
    void noteFirst() { firstDue_ = queue_.empty() ? INT64_MAX : queue_.back().at; }

    Nanoseconds now_ = 0;
    int64_t chargePs_ = 0;
    EventId nextId_ = 1;
    // Latest first: the next event to run is the last one.
    std::vector<Event> queue_;
    Nanoseconds firstDue_ = INT64_MAX;
    Pacer pacer_;
    const Trace* trace_ = nullptr;
};

}  // namespace pc
