/*
 * Follows trend data from a batch through the store to the file and back as a series of points for
 * a chart. DecimateMinMax is tested alone first, as it limits how many points a series holds. The
 * store tests then append batches, flush, and look either at the stored blocks or at what
 * TrendReader returns for a range. They cover merging within a minute, filling from a journal,
 * retention, the choice between readings and minutes, and breaks in a line. The last tests use the
 * writer directly to check a rollback, and upgrade an older file.
 */
#include <gtest/gtest.h>

#include "history/history_schema.h"
#include "history/history_writer.h"
#include "history/trend_decimation.h"
#include "history/trend_reader.h"
#include "history_fixture.h"
#include "support/journal_files.h"
#include "support/stored_trends.h"

namespace tavrin::test {
namespace {

using Kind = TrendPoint::Kind;

TrendPoint P(int64_t t, double v) {
    return {t, v, Kind::kPoint};
}
// The value of a gap is fixed at 0 so that gaps compare equal by time alone.
TrendPoint G(int64_t t) {
    return {t, 0, Kind::kGap};
}

struct DecimationCase {
    const char* name;
    std::vector<TrendPoint> in;
    int columns;
    std::vector<TrendPoint> out;
};

// Ten columns over [0, 100): a column is 10 ms wide.
TEST(DecimateMinMax, Table) {
    const std::vector<DecimationCase> cases = {
        {"no points", {}, 10, {}},
        {"a single point", {P(5, 1)}, 10, {P(5, 1)}},
        {"fewer points than columns stay as they are",
         {P(1, 1), P(15, 3), P(35, 2), P(95, 7)},
         10,
         {P(1, 1), P(15, 3), P(35, 2), P(95, 7)}},
        {"a column gives its low and high in the order they came",
         {P(0, 5), P(1, 9), P(2, 4), P(3, 6), P(4, 5)},
         10,
         {P(1, 9), P(2, 4)}},
        {"a one-sample peak among many is kept",
         {P(10, 1), P(11, 1), P(12, 80), P(13, 1), P(14, 1), P(15, 1)},
         10,
         {P(10, 1), P(12, 80)}},
        {"a gap stays a break between the runs of its column",
         {P(0, 1), P(2, 3), G(4), P(6, 2), P(8, 5)},
         10,
         {P(0, 1), P(2, 3), G(4), P(6, 2), P(8, 5)}},
        {"gaps in a row are one break",
         {P(0, 1), G(2), G(3), P(30, 2)},
         10,
         {P(0, 1), G(2), P(30, 2)}},
        {"many breaks in a column keep the first and last, the middle folded",
         {P(0, 1), G(1), P(2, 9), G(3), P(4, 0), G(5), P(6, 3), G(7), P(8, 4)},
         10,
         {P(0, 1), G(1), P(2, 9), P(4, 0), G(7), P(8, 4)}},
        {"points outside the range go to the edge columns",
         {P(-50, 2), P(-40, 8), P(500, 1), P(600, 6)},
         10,
         {P(-50, 2), P(-40, 8), P(500, 1), P(600, 6)}},
    };
    for (const DecimationCase& c : cases) {
        EXPECT_EQ(DecimateMinMax(c.in, 0, 100, c.columns), c.out) << c.name;
    }
}

TEST(DecimateMinMax, AMillionPointsBecomeAtMostTwoPerColumn) {
    std::vector<TrendPoint> points;
    for (int64_t t = 0; t < 1000000; ++t) {
        // Since 7919 and 1000 share no factor, each run of 1000 points takes every value from 0 to
        // 999 once. The 5000 set below is therefore the only peak of its kind.
        points.push_back(P(t, static_cast<double>((t * 7919) % 1000)));
    }
    points[777777].value = 5000;
    const auto out = DecimateMinMax(points, 0, 1000000, 1000);
    EXPECT_LE(out.size(), 2000u);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const TrendPoint& p) {
        return p.value == 5000 && p.timeMs == 777777;
    }));
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end(),
                               [](const auto& a, const auto& b) { return a.timeMs < b.timeMs; }));
}

// This instant is 20 seconds into its minute, so offsets up to 39 seconds stay in the same minute.
// The merging tests depend on that.
constexpr int64_t kMs0 = 1700000000LL * 1000;  // the fixture's clock
constexpr SensorKey kSensor{3, 5};

TrendReading Reading(int64_t timeMs, std::optional<double> value,
                     TrendState state = TrendState::kNormal) {
    return {kSensor, timeMs, value, state};
}

MinuteAggregate Minute(int64_t timeMs, std::vector<double> values) {
    MinuteAggregate minute{kSensor, MinuteOf(timeMs)};
    for (double v : values) {
        minute.Add(v);
    }
    return minute;
}

class TrendStoreTest : public HistoryFixture {
protected:
    // Flushes first, because the blocks are read straight from the file and would otherwise lack
    // what is still queued.
    StoredTrends Stored() {
        EXPECT_TRUE(store_.Flush(kWaitMs));
        return StoredTrends::Of(File());
    }
    // The fixture base is constructed before this member, so File() can be used here.
    TrendReader trends_{File()};
};

TEST_F(TrendStoreTest, AStoredMinuteMergesWithALaterPartOfTheSameMinute) {
    TrendBatch first;
    first.minutes.push_back(Minute(kMs0, {2, 4}));
    TrendBatch second;
    second.minutes.push_back(Minute(kMs0 + 30000, {9, 3}));
    second.minutes.back().gaps = 1;
    ASSERT_TRUE(store_.AppendTrend(first));
    ASSERT_TRUE(store_.AppendTrend(second));
    const auto minutes = Stored().minutes;
    ASSERT_EQ(minutes.size(), 1u);
    EXPECT_EQ(minutes[0].sensor, kSensor);
    EXPECT_EQ(minutes[0].low, 2);
    EXPECT_EQ(minutes[0].high, 9);
    // The mean comes from all four values, (2 + 4 + 9 + 3) / 4 = 4.5, and not from the last part
    // stored.
    EXPECT_EQ(minutes[0].Mean(), 4.5);
    EXPECT_EQ(minutes[0].count, 4u);
    EXPECT_EQ(minutes[0].gaps, 1u);
}

// The journal holds what the controller measured before the station ran, and again what the
// station itself stored since: only the first kind goes in, and a second pass adds nothing.
TEST_F(TrendStoreTest, AJournalFillsTheTimeBeforeTheStationsOwnReadingsOnlyOnce) {
    TrendBatch own;
    own.readings = {Reading(kMs0, 10), Reading(kMs0 + 60000, 11)};
    own.minutes = {Minute(kMs0, {10}), Minute(kMs0 + 60000, {11})};
    ASSERT_TRUE(store_.AppendTrend(own));
    TrendBatch journal;
    // The backfill flag makes the store keep only readings from before the station's own first
    // one. Without it these would go in as ordinary readings.
    journal.backfill = true;
    for (int64_t t : {-180000, -120000, -60000, 0, 60000, 120000}) {
        journal.readings.push_back(Reading(kMs0 + t, 7, TrendState::kFromJournal));
    }
    ASSERT_TRUE(store_.AppendTrend(journal));
    ASSERT_TRUE(store_.AppendTrend(journal));  // the next link reads the journal again
    const StoredTrends stored = Stored();
    // Two own readings and the three journal readings at -180, -120 and -60 seconds make 5. The
    // one at 120 seconds is left out too, although the station has no reading for that time.
    EXPECT_EQ(stored.CountReadings([](const auto& r) { return r.sensor == kSensor; }), 5u);
    auto fromJournal = [](const TrendReading& r) { return r.state == TrendState::kFromJournal; };
    EXPECT_EQ(stored.CountReadings(fromJournal), 3u);
    int64_t lastFromJournal = 0;
    for (const TrendReading& r : stored.readings) {
        lastFromJournal = fromJournal(r) ? std::max(lastFromJournal, r.timeMs) : lastFromJournal;
    }
    EXPECT_EQ(lastFromJournal, kMs0 - 60000);
    EXPECT_EQ(stored.CountReadings([](const auto& r) { return r.value == 10 || r.value == 11; }),
              2u);
    // The journal batch brings no minutes, so the store has to work them out from the readings it
    // accepts. Two own values and three from the journal give 5; counting the second pass as well
    // would give 8.
    uint32_t counted = 0;
    for (const MinuteAggregate& m : stored.minutes) {
        counted += m.count;
    }
    EXPECT_EQ(counted, 5u);
}

TEST_F(TrendStoreTest, RetentionRemovesOldReadingsAndMinutes) {
    const int64_t now = clock_.NowMs();
    constexpr int64_t kDay = 24 * 60 * 60 * 1000LL;
    TrendBatch batch;
    batch.readings = {Reading(now - 3 * kDay, 1), Reading(now - 2 * kDay + 1000, 2),
                      Reading(now - 1000, 3)};
    batch.minutes = {Minute(now - 3 * kDay, {1}), Minute(now - 1000, {3})};
    // A second sensor with only old data shows that retention is not limited to one sensor.
    batch.readings.push_back({{4, 1}, now - 3 * kDay, 5, TrendState::kNormal});
    ASSERT_TRUE(store_.AppendTrend(batch));
    store_.SetRetentionDays(2);
    const StoredTrends stored = Stored();
    ASSERT_EQ(stored.readings.size(), 2u);
    // This reading is just one second inside the two days, so it must survive when older ones are
    // removed.
    EXPECT_EQ(stored.readings[0].timeMs, now - 2 * kDay + 1000);
    EXPECT_EQ(stored.minutes.size(), 1u);
}

// The minutes hold a peak that the dead band kept out of the readings: which table a range
// was read from shows in whether the peak is there.
TEST_F(TrendStoreTest, ALongRangeIsReadFromTheMinutesAndAShortOneFromTheReadings) {
    TrendBatch batch;
    for (int m = 0; m < 120; ++m) {
        const int64_t t = kMs0 + m * kMsPerMinute;
        batch.readings.push_back(Reading(t, 1));
        batch.minutes.push_back(
            Minute(t, m == 60 ? std::vector<double>{1, 42} : std::vector<double>{1}));
    }
    ASSERT_TRUE(store_.AppendTrend(batch));
    ASSERT_TRUE(store_.Flush(kWaitMs));
    auto hasPeak = [](const TrendSeries& s) {
        return std::any_of(s.points.begin(), s.points.end(),
                           [](const TrendPoint& p) { return p.value == 42; });
    };
    constexpr int64_t kWeek = 7 * 24 * 60 * kMsPerMinute;
    // A week over 1000 columns is about ten minutes per column, which is coarse enough for the
    // minutes. The hour below has 3.6 seconds per column and needs the readings.
    const auto week = trends_.Series(kSensor, kMs0 - kWeek / 2, kMs0 + kWeek / 2, 1000);
    ASSERT_TRUE(week) << trends_.LastError().message;
    EXPECT_TRUE(week->fromMinutes);
    EXPECT_TRUE(hasPeak(*week));
    const auto hour =
        trends_.Series(kSensor, kMs0 + 30 * kMsPerMinute, kMs0 + 90 * kMsPerMinute, 1000);
    ASSERT_TRUE(hour);
    EXPECT_FALSE(hour->fromMinutes);
    // Minute 60 lies inside this range, so the missing peak comes from the choice of table and not
    // from the limits of the range.
    EXPECT_FALSE(hasPeak(*hour));
    // Minutes 30 to 90 with both ends included make 61 points, far fewer than the columns, so none
    // are dropped.
    EXPECT_EQ(hour->points.size(), 61u);
}

TEST_F(TrendStoreTest, NoValueAndALongSilenceAreBreaksInTheSeries) {
    TrendBatch batch;
    batch.readings = {Reading(kMs0, 1), Reading(kMs0 + 5000, std::nullopt, TrendState::kNoLink),
                      Reading(kMs0 + 60000, 2), Reading(kMs0 + 65000, 3),
                      Reading(kMs0 + 600000, 4)};  // the station did not run between
    ASSERT_TRUE(store_.AppendTrend(batch));
    ASSERT_TRUE(store_.Flush(kWaitMs));
    const auto series = trends_.Series(kSensor, kMs0, kMs0 + 3600000, 1000);
    ASSERT_TRUE(series);
    // The reading without a value becomes a gap at its own time. The silence from 65 to 600
    // seconds has no reading to mark it, so a gap is put in 1 ms after the last value.
    EXPECT_EQ(series->points,
              (std::vector<TrendPoint>{P(kMs0, 1), G(kMs0 + 5000), P(kMs0 + 60000, 2),
                                       P(kMs0 + 65000, 3), G(kMs0 + 65001), P(kMs0 + 600000, 4)}));
}

TEST_F(TrendStoreTest, AMinuteWithAGapAndMissingMinutesAreBreaksInTheLongSeries) {
    TrendBatch batch;
    for (int m = 0; m < 10; ++m) {
        batch.minutes.push_back(Minute(kMs0 + m * kMsPerMinute, {1}));
    }
    batch.minutes[3].gaps = 1;
    batch.minutes.push_back(Minute(kMs0 + 20 * kMsPerMinute, {2}));  // ten minutes unseen
    ASSERT_TRUE(store_.AppendTrend(batch));
    ASSERT_TRUE(store_.Flush(kWaitMs));
    // Ten columns over thirty minutes are three minutes wide, so several minutes share a column
    // and the breaks must also survive decimation.
    const auto series = trends_.Series(kSensor, kMs0, kMs0 + 30 * kMsPerMinute, 10);
    ASSERT_TRUE(series);
    ASSERT_TRUE(series->fromMinutes);
    std::vector<int64_t> gaps;
    for (const TrendPoint& p : series->points) {
        if (p.IsGap()) {
            // Measured from the start of the first minute, since kMs0 itself is 20 seconds into
            // it.
            gaps.push_back((p.timeMs - MinuteOf(kMs0) * kMsPerMinute) / 1000);  // in its minutes
        }
    }
    // A gap sits at the end of the minute it follows. Minute 3 covers seconds 180 to 239, and
    // minute 9, the last before the missing ten, ends with second 599.
    EXPECT_EQ(gaps, (std::vector<int64_t>{239, 599}));
}

// A station started again within the hour goes on with the hour's blocks, not over them.
TEST_F(TrendStoreTest, AStoreOpenedAgainWithinTheHourKeepsWhatTheHourHeld) {
    TrendBatch first;
    first.readings = {Reading(kMs0, 1), Reading(kMs0 + 5000, 2)};
    first.minutes = {Minute(kMs0, {1, 2})};
    ASSERT_TRUE(store_.AppendTrend(first));
    ASSERT_TRUE(store_.Flush(kWaitMs));
    store_.Close();
    ASSERT_TRUE(store_.Open());
    TrendBatch second;
    second.readings = {Reading(kMs0 + 10000, 3)};
    second.minutes = {Minute(kMs0 + 10000, {3})};
    ASSERT_TRUE(store_.AppendTrend(second));
    const StoredTrends stored = Stored();
    // A store that began the hour with an empty block would overwrite the old one and leave only
    // the reading at 10 seconds.
    ASSERT_EQ(stored.readings.size(), 3u);
    EXPECT_EQ(stored.readings[0].value, 1);
    EXPECT_EQ(stored.readings[2].value, 3);
    ASSERT_EQ(stored.minutes.size(), 1u);
    // Both parts fall in the same minute, so two values from before and one from after reopening
    // add up to 3.
    EXPECT_EQ(stored.minutes[0].count, 3u);
    EXPECT_EQ(stored.minutes[0].high, 3);
}

// The open hour is held in memory: a batch whose transaction was rolled back (a full disk at
// the commit) is written again on the retry and must count once.
TEST(TrendWriter, ABatchRolledBackIsCountedOnceWhenWrittenAgain) {
    TempDir dir;
    std::filesystem::path aside;
    SqliteError error;
    auto writer = HistoryWriter::Open(dir / "h.db", 0, aside, error);
    ASSERT_TRUE(writer) << error.message;
    TrendBatch batch;
    batch.readings = {Reading(kMs0, 4)};
    batch.minutes = {Minute(kMs0, {4, 6})};
    ASSERT_TRUE(writer->Begin());
    // This write changes the hour held in memory as well as the database, so Rollback has to undo
    // both.
    ASSERT_TRUE(writer->Trends().Write(batch));
    writer->Rollback();
    ASSERT_TRUE(writer->Begin());
    ASSERT_TRUE(writer->Trends().Write(batch));
    ASSERT_EQ(writer->Commit(), WriteOutcome::kOk);
    // Releases the writer before the file is read through another connection.
    writer.reset();
    const StoredTrends stored = StoredTrends::Of(dir / "h.db");
    ASSERT_EQ(stored.minutes.size(), 1u);
    // The count is what shows the fault: if the rolled-back batch were still held it would be 4,
    // while the mean of 4, 6, 4, 6 would still be 5.
    EXPECT_EQ(stored.minutes[0].count, 2u);
    EXPECT_EQ(stored.minutes[0].Mean(), 5);
    EXPECT_EQ(stored.readings.size(), 1u);
}

// A file of the journal's second layout keeps its entries and gains the trend tables.
TEST(HistorySchema, ASecondVersionFileGainsTheTrendTablesWithItsEntries) {
    TempDir dir;
    {
        SqliteError error;
        auto db = SqliteDb::Open(dir / "h.db", false, error);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->Exec(
            std::string(kFirstJournalLayout) +
            "CREATE INDEX entries_went_origin ON entries(origin) WHERE event = 2;"
            "CREATE INDEX entries_unacked_time ON entries(time, id) WHERE event IN (1, 2) AND "
            "acked = 0;"
            "INSERT INTO entries(id, time, kind, event, text) VALUES (7, 100, 3, 20, 'старт');"
            "PRAGMA user_version = 2;"));
    }
    HistoryStore store(dir / "h.db");
    ASSERT_TRUE(store.Open());
    EXPECT_TRUE(store.Status().movedAsideTo.empty());
    TrendBatch batch;
    batch.readings.push_back(Reading(kMs0, 1.5));
    ASSERT_TRUE(store.AppendTrend(batch));
    // No Flush is called, so Close must write the queued batch before the file is examined.
    store.Close();
    SqliteError error;
    auto db = SqliteDb::Open(dir / "h.db", true, error);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->QueryInt("PRAGMA user_version"), kHistorySchemaVersion);
    EXPECT_EQ(db->QueryInt("SELECT count(*) FROM entries WHERE id = 7 AND text = 'старт'"), 1);
    EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sqlite_master WHERE name IN ('reading_blocks', "
                           "'minute_blocks')"),
              2);
    const StoredTrends stored = StoredTrends::Of(dir / "h.db");
    ASSERT_EQ(stored.readings.size(), 1u);
    EXPECT_EQ(stored.readings[0].sensor, kSensor);
    EXPECT_EQ(stored.readings[0].value, 1.5);
}

}  // namespace
}  // namespace tavrin::test
