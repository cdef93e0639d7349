// The emulated clock and its queue of scheduled events.
//
// Time is counted in nanoseconds from power-on. Devices schedule events at emulated
// instants; advancing the clock runs every event that falls due on the way, each at
// its own instant, in time order (ties in the order they were scheduled). Nothing
// here reads the wall clock: a host that runs in real time is told, through the
// pacing hook, how far emulated time is about to move and sleeps accordingly.
#pragma once
#include <cstdint>
#include <functional>
#include <map>

namespace pc {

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

    EventId schedule(Nanoseconds at, Action action);
    EventId scheduleIn(Nanoseconds delay, Action action) { return schedule(now_ + delay, std::move(action)); }
    void cancel(EventId id);
    bool pending(EventId id) const;

    // Moves time to `target`, running the events due up to and including it.
    void advanceTo(Nanoseconds target);
    void advanceBy(Nanoseconds delta) { advanceTo(now_ + delta); }
    // Moves time to the earliest scheduled event and runs it. False when none.
    bool advanceToNextEvent();
    // The instant of the earliest event, or -1 when the queue is empty.
    Nanoseconds nextEventTime() const;

    // Bus traffic: costs are counted in picoseconds so that single bytes add up
    // exactly; whole nanoseconds move the clock.
    void charge(int64_t picoseconds);

    void setPacer(Pacer pacer) { pacer_ = std::move(pacer); }

private:
    struct Key {
        Nanoseconds at;
        EventId id;
        bool operator<(const Key& o) const { return at != o.at ? at < o.at : id < o.id; }
    };
    void runDue(Nanoseconds upTo);

    Nanoseconds now_ = 0;
    int64_t chargePs_ = 0;
    EventId nextId_ = 1;
    std::map<Key, Action> queue_;
    std::map<EventId, Nanoseconds> when_;
    Pacer pacer_;
};

}  // namespace pc
