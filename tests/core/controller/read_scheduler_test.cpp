#include "controller/read_scheduler.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace tavrin {
namespace {

constexpr size_t Index(ReadClass c) {
    return static_cast<size_t>(c);
}

// Line time each class got over a run in which `waiting` decides who waits before each step
// and `cost` how long a step of a class holds the line.
std::array<double, kReadClassCount> Serve(ReadScheduler& scheduler, int steps,
                                          const std::function<ReadClassSet(int)>& waiting,
                                          const std::function<uint32_t(ReadClass)>& cost) {
    std::array<double, kReadClassCount> time{};
    for (int n = 0; n < steps; ++n) {
        const ReadClassSet w = waiting(n);
        std::optional<ReadClass> chosen = scheduler.Choose(w);
        if (!chosen) {
            continue;
        }
        EXPECT_TRUE(w[Index(*chosen)]) << "step " << n;
        const uint32_t ms = cost(*chosen);
        scheduler.Charge(*chosen, w, ms);
        time[Index(*chosen)] += ms;
    }
    return time;
}

double Total(const std::array<double, kReadClassCount>& time) {
    return time[0] + time[1] + time[2] + time[3];
}

TEST(ReadSchedulerTest, NothingWaitingChoosesNothing) {
    ReadScheduler scheduler;
    EXPECT_FALSE(scheduler.Choose({}));
}

TEST(ReadSchedulerTest, AlarmReadsComeFirstAndTheFloorsStillGetTheirShare) {
    const ReadShares cases[] = {ReadShares{}, ReadShares{0.25, 0.25, 0.2},
                                ReadShares{0.1, 0.3, 0.2}};
    for (const ReadShares& shares : cases) {
        SCOPED_TRACE(shares.cycleFloor);
        ReadScheduler scheduler(shares);
        ReadClassSet all;
        all.set(Index(ReadClass::kAlarm))
            .set(Index(ReadClass::kCycle))
            .set(Index(ReadClass::kJournal));
        EXPECT_EQ(scheduler.Choose(all), ReadClass::kAlarm);
        auto time = Serve(
            scheduler, 400, [&](int) { return all; }, [](ReadClass) { return 75u; });
        EXPECT_NEAR(time[Index(ReadClass::kCycle)] / Total(time), shares.cycleFloor, 0.01);
        EXPECT_NEAR(time[Index(ReadClass::kJournal)] / Total(time), shares.journalFloor, 0.01);
        EXPECT_NEAR(time[Index(ReadClass::kAlarm)] / Total(time),
                    1 - shares.cycleFloor - shares.journalFloor, 0.01);
    }
}

TEST(ReadSchedulerTest, AFloorClassAloneTakesTheWholeLineAndKeepsItsShareAfterwards) {
    ReadScheduler scheduler;
    ReadClassSet journal;
    journal.set(Index(ReadClass::kJournal));
    auto alone = Serve(
        scheduler, 100, [&](int) { return journal; }, [](ReadClass) { return 75u; });
    EXPECT_EQ(alone[Index(ReadClass::kJournal)], 100 * 75.0);
    // Time taken while nothing else waited is not held against it once alarm reads come.
    ReadClassSet both = journal;
    both.set(Index(ReadClass::kAlarm));
    auto shared = Serve(
        scheduler, 40, [&](int) { return both; }, [](ReadClass) { return 75u; });
    EXPECT_GE(shared[Index(ReadClass::kJournal)], 9 * 75.0);
}

TEST(ReadSchedulerTest, SilentProbesTakeNoMoreThanTheirCapWhileOthersWait) {
    struct Case {
        const char* name;
        uint32_t probeMs;
    };
    for (const Case& c : {Case{"rtu", 1100}, Case{"tcp", 5050}}) {
        SCOPED_TRACE(c.name);
        ReadScheduler scheduler;
        ReadClassSet all;
        all.set(Index(ReadClass::kAlarm)).set(Index(ReadClass::kSilentProbe));
        auto time = Serve(
            scheduler, 2000, [&](int) { return all; },
            [&](ReadClass r) { return r == ReadClass::kSilentProbe ? c.probeMs : 75u; });
        EXPECT_GT(time[Index(ReadClass::kSilentProbe)], 0);
        // At most the cap, give or take the one probe that is being paid back.
        EXPECT_LE(time[Index(ReadClass::kSilentProbe)], 0.2 * Total(time) + c.probeMs);
    }
}

// The cap is a share of the line's time, idle or not: a probe held back while the line
// carries nothing pays its debt back as it would on a busy line, and its own time earns the
// floors nothing to be served ahead of the alarm reads that came due meanwhile.
TEST(ReadSchedulerTest, ProbeDebtIsPaidBackInLineTimeIdleOrNot) {
    ReadScheduler scheduler;
    ReadClassSet waiting;
    waiting.set(Index(ReadClass::kAlarm))
        .set(Index(ReadClass::kJournal))
        .set(Index(ReadClass::kSilentProbe));
    scheduler.Charge(ReadClass::kSilentProbe, waiting, 5000);
    EXPECT_DOUBLE_EQ(scheduler.Credit(ReadClass::kSilentProbe), -4000);
    EXPECT_DOUBLE_EQ(scheduler.Credit(ReadClass::kJournal), 0);
    EXPECT_EQ(scheduler.Choose(waiting), ReadClass::kAlarm);

    ReadClassSet probeOnly;
    probeOnly.set(Index(ReadClass::kSilentProbe));
    scheduler.Idle(ReadClassSet(), 30000);  // nothing waited: nothing is owed
    EXPECT_DOUBLE_EQ(scheduler.Credit(ReadClass::kSilentProbe), -4000);
    scheduler.Idle(probeOnly, 19000);
    EXPECT_LT(scheduler.Credit(ReadClass::kSilentProbe), 0);
    scheduler.Idle(probeOnly, 1000);
    EXPECT_EQ(scheduler.Choose(waiting), ReadClass::kSilentProbe);
    scheduler.Idle(probeOnly, 60000);  // a long idle line is no credit for a burst of probes
    EXPECT_DOUBLE_EQ(scheduler.Credit(ReadClass::kSilentProbe), 0);
}

TEST(ReadSchedulerTest, ProbesAloneAreServedAtOnce) {
    ReadScheduler scheduler;
    ReadClassSet probe;
    probe.set(Index(ReadClass::kSilentProbe));
    scheduler.Charge(ReadClass::kSilentProbe, probe, 5000);  // deep in debt
    EXPECT_EQ(scheduler.Choose(probe), ReadClass::kSilentProbe);
}

}  // namespace
}  // namespace tavrin
