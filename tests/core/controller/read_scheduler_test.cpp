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

// With every class waiting, the alarm reads get the share their need asks for, a journal
// backlog its floor, a few new records a sliver, and the rest of the refresh cycles all the
// rest; an alarm need beyond the line still leaves the cycles and journals their floors.
TEST(ReadSchedulerTest, SharesFollowTheNeed) {
    struct Case {
        const char* name;
        double alarmNeed;
        bool backlog;
        double alarm;
        double cycle;
        double journal;
    };
    const Case cases[] = {
        {"full line, journal backlog", 0.62, true, 0.62, 0.28, 0.10},
        {"full line, journals mirrored", 0.62, false, 0.62, 0.35, 0.03},
        {"alarm reads beyond the line", 1.0, true, 0.77, 0.13, 0.10},
        {"few controllers", 0.2, true, 0.2, 0.70, 0.10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadScheduler scheduler;
        scheduler.SetAlarmShare(c.alarmNeed);
        scheduler.SetJournalBacklog(c.backlog);
        ReadClassSet all;
        all.set(Index(ReadClass::kAlarm))
            .set(Index(ReadClass::kCycle))
            .set(Index(ReadClass::kJournal));
        EXPECT_EQ(scheduler.Choose(all), ReadClass::kCycle);  // nothing owed yet
        auto time = Serve(
            scheduler, 800, [&](int) { return all; }, [](ReadClass) { return 75u; });
        EXPECT_NEAR(time[Index(ReadClass::kAlarm)] / Total(time), c.alarm, 0.01);
        EXPECT_NEAR(time[Index(ReadClass::kCycle)] / Total(time), c.cycle, 0.01);
        EXPECT_NEAR(time[Index(ReadClass::kJournal)] / Total(time), c.journal, 0.01);
    }
}

// Where whole refreshes fit in the refresh period, the alarm reads' need is the whole line:
// they come first, the floors still kept.
TEST(ReadSchedulerTest, AlarmReadsComeFirstWhenTheirNeedIsTheWholeLine) {
    ReadScheduler scheduler;
    scheduler.SetAlarmShare(1.0);
    ReadClassSet all;
    all.set(Index(ReadClass::kAlarm)).set(Index(ReadClass::kCycle)).set(Index(ReadClass::kJournal));
    scheduler.Charge(ReadClass::kCycle, all, 75);
    EXPECT_EQ(scheduler.Choose(all), ReadClass::kAlarm);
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
    EXPECT_GE(shared[Index(ReadClass::kJournal)], 3 * 75.0);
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
