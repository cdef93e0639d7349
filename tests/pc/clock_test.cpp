/*
 * Drives a pc::Clock by hand and checks what its callers rely on. Time moves by advancing to a
 * target or by charging picoseconds, and events due on the way run from inside that call, with
 * now() standing at their due time.
 */
#include <gtest/gtest.h>

#include <string>

#include "pc/clock.h"

namespace {

TEST(ClockTest, EventsRunInTimeOrderEachAtItsInstant) {
    pc::Clock clock;
    std::string log;
    auto note = [&](char c, pc::Nanoseconds due) {
        // c and due are copied because they are note's parameters and are gone when the event
        // runs; log and clock outlive it.
        return [&, c, due] {
            log += c;
            EXPECT_EQ(clock.now(), due) << c;
        };
    };
    clock.schedule(300, note('c', 300));
    clock.schedule(100, note('a', 100));
    clock.schedule(200, note('b', 200));
    clock.schedule(200, note('B', 200));  // same instant: in the order scheduled
    auto gone = clock.schedule(250, note('x', 250));
    clock.cancel(gone);
    EXPECT_FALSE(clock.pending(gone));
    EXPECT_EQ(clock.nextEventTime(), 100);

    // The target is inclusive, so x, due at 250, would show up here had the cancel failed.
    clock.advanceTo(250);
    EXPECT_EQ(log, "abB");
    EXPECT_EQ(clock.now(), 250);
    clock.advanceTo(100);  // time never goes back
    EXPECT_EQ(clock.now(), 250);
    EXPECT_TRUE(clock.advanceToNextEvent());
    EXPECT_EQ(log, "abBc");
    EXPECT_FALSE(clock.advanceToNextEvent());
    EXPECT_EQ(clock.nextEventTime(), -1);
}

TEST(ClockTest, EventsScheduledByEventsAndInThePast) {
    pc::Clock clock;
    std::string log;
    clock.schedule(100, [&] {
        log += 'a';
        clock.scheduleIn(0, [&] { log += 'b'; });    // now: still within this advance
        // Counts as due at 100, not 50, so it follows b, which was scheduled first.
        clock.schedule(50, [&] { log += 'c'; });     // in the past: runs now
        clock.scheduleIn(500, [&] { log += 'd'; });  // beyond the target
    });
    clock.advanceTo(200);
    EXPECT_EQ(log, "abc");
    clock.advanceTo(600);
    EXPECT_EQ(log, "abcd");
}

TEST(ClockTest, ChargesInPicosecondsAddUpAndPaceTheHost) {
    pc::Clock clock;
    std::vector<pc::Nanoseconds> paced;
    clock.setPacer([&](pc::Nanoseconds t) { paced.push_back(t); });
    for (int i = 0; i < 8; ++i) clock.charge(125);  // 8 x 0.125 ns
    EXPECT_EQ(clock.now(), 1);
    clock.charge(2500);
    EXPECT_EQ(clock.now(), 3);  // 0.5 ns kept for later
    clock.charge(500);
    EXPECT_EQ(clock.now(), 4);
    clock.schedule(10, [] {});
    clock.advanceTo(20);
    // The first seven charges reach no whole nanosecond and pace nothing; advanceTo(20) paces at
    // the event, 10, then at its target.
    EXPECT_EQ(paced, (std::vector<pc::Nanoseconds>{1, 3, 4, 10, 20}));
}

}  // namespace
