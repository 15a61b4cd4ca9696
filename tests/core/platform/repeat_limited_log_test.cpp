/*
 * Checks two ways of reporting trouble: a log that thins out repeated failures, and a set of
 * current notices. The log passes on a subject's first failure at once, then one line a minute
 * with the number of repeats held back, until Recovered ends the episode. Notices are kept by
 * source, and the latest one set is shown. The log's time comes from a fake clock, so minutes pass
 * without waiting.
 */
#include "platform/repeat_limited_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/station_notices.h"

namespace tavrin {
namespace {

struct LoggedLines {
    FakeClock clock;
    std::vector<std::string> lines;
    // Declared last because members are built in order and the log is given the clock. The
    // callback captures this, so the object must stay where it was built.
    RepeatLimitedLog log{clock, [this](const std::string& line) { lines.push_back(line); }};
};

TEST(RepeatLimitedLogTest, AFailureRepeatingEveryMillisecondIsLoggedOnceAMinuteWithItsCount) {
    LoggedLines logged;
    for (int i = 0; i <= 2000; ++i) {  // two minutes of failures, one every 60 ms
        logged.log.Failure("station journal", "database is locked");
        logged.clock.Advance(60);
    }
    ASSERT_EQ(logged.lines.size(), 3u);  // at 0 s, 60 s and 120 s
    EXPECT_EQ(logged.lines[0], "station journal: database is locked");
    // 60000 ms / 60 ms = 1000, so the failure at i = 1000 is due again and those at i = 1 to 999
    // were held back.
    EXPECT_EQ(logged.lines[1], "station journal: database is locked (repeated 999 times)");
    logged.log.Recovered("station journal", "writing again");
    ASSERT_EQ(logged.lines.size(), 4u);
    EXPECT_EQ(logged.lines[3].rfind("station journal: writing again", 0), 0u);
    EXPECT_FALSE(logged.log.IsFailing("station journal"));
}

TEST(RepeatLimitedLogTest, SubjectsAreLimitedApartAndARecoveryWithoutAFailureSaysNothing) {
    LoggedLines logged;
    logged.log.Recovered("recording", "resumed");
    logged.log.Failure("recording a.csv", "no space");
    logged.log.Failure("recording b.csv", "no space");
    logged.log.Failure("recording a.csv", "no space");
    EXPECT_EQ(logged.lines,
              (std::vector<std::string>{"recording a.csv: no space", "recording b.csv: no space"}));
    EXPECT_TRUE(logged.log.IsFailing("recording a.csv"));
    // A new episode after recovery is logged at once.
    logged.log.Recovered("recording a.csv", "resumed");
    // The clock has not moved in this test, so it is the recovery, not a passed minute, that lets
    // this line through.
    logged.log.Failure("recording a.csv", "no space");
    EXPECT_EQ(logged.lines.back(), "recording a.csv: no space");
    EXPECT_EQ(logged.lines.size(), 4u);
}

TEST(StationNoticesTest, TheLatestSetNoticeIsShownAndClearingItBringsBackTheOneBefore) {
    StationNotices notices;
    int changes = 0;
    notices.SetOnChanged([&] { ++changes; });
    EXPECT_EQ(notices.Latest(), "");
    notices.Set("journal", "Журнал станции занят другой программой");
    notices.Set("recording", "Запись в a.csv не удалась: нет места на диске");
    notices.Set("journal", "Журнал станции занят другой программой");  // same text: no change
    EXPECT_EQ(changes, 2);
    // Setting the same text again does not make the journal notice the latest one either.
    EXPECT_EQ(notices.Latest(), "Запись в a.csv не удалась: нет места на диске");
    notices.Clear("recording");
    notices.Clear("recording");  // already gone: no change
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(notices.Latest(), "Журнал станции занят другой программой");
    ASSERT_EQ(notices.Current().size(), 1u);
    EXPECT_EQ(notices.Current()[0].source, "journal");
}

}  // namespace
}  // namespace tavrin
