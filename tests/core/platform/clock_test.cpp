/*
 * Checks a fake clock whose time moves only when told to, and two thread primitives. A second
 * thread comes in where the result depends on who is calling.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/auto_reset_event.h"
#include "platform/critical_section.h"

namespace tavrin {
namespace {

TEST(FakeClockTest, SleepAdvancesTicksAndCalendarTogether) {
    FakeClock clock(0xFFFFFF00u, 1000);
    clock.Sleep(0x200);
    EXPECT_EQ(clock.TickCount(), 0x100u);  // wrapped
    EXPECT_EQ(TicksSince(0xFFFFFF00u, clock.TickCount()), 0x200u);
    EXPECT_EQ(clock.Now(), 1000);  // 512 ms is not yet a whole second
    clock.Advance(500);
    EXPECT_EQ(clock.Now(), 1001);
    // Sleep and Advance both count as slept time: 0x200 is 512, and 512 + 500 = 1012.
    EXPECT_EQ(clock.SleptMilliseconds(), 1012u);
}

TEST(AutoResetEventTest, ReleasesOneWaitAndResets) {
    AutoResetEvent event;
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
}

TEST(AutoResetEventTest, WakesAWaiterOnAnotherThread) {
    AutoResetEvent event;
    std::thread setter([&] { event.Set(); });
    // Set may run before this wait begins; the event stays set until a wait takes it, so neither
    // order loses the wake-up.
    EXPECT_TRUE(event.Wait(10000));
    setter.join();
}

TEST(CriticalSectionTest, IsReentrantOnOneThread) {
    TCriticalSection cs;
    TCsLock outer(cs);
    TCsLock inner(cs);
    bool otherGotIt = true;
    // The owning thread would simply get in again, so only another thread can show that the lock
    // is held.
    std::thread other([&] { otherGotIt = cs.TryEnter(); });
    other.join();
    EXPECT_FALSE(otherGotIt);
}

}  // namespace
}  // namespace tavrin
