/*
 * Drives a HistoryStore through its public calls and checks what a reader on the same file, or raw
 * SQL, finds afterwards. Writes are queued for a writer thread, so a test calls Flush or reads
 * through All() before it relies on the entries or the counters. Entries come newest first, so
 * index 0 is the latest in time. The fixture supplies the store, reader and clock, while the
 * schema tests make their own files. A store is closed before its file is opened again.
 */
#include <gtest/gtest.h>

#include "history/history_schema.h"
#include "history/sqlite_db.h"
#include "history_fixture.h"
#include "support/journal_files.h"

namespace tavrin::test {
namespace {

using HistoryStoreTest = HistoryFixture;

TEST_F(HistoryStoreTest, EntriesComeBackNewestFirstWithEveryField) {
    HistoryEntry operation = Entry(HistoryEvent::kOperationStarted, kT0 + 5, 7);
    operation.text = std::string("Калибровка датчика 05\0\xff\x01;\"", 29);
    operation.user = "operator";
    operation.alarmType = 8;
    operation.deviceKind = 1;
    operation.device = 5;
    const int64_t first = store_.Append(Entry(HistoryEvent::kStationStarted, kT0, 0));
    const int64_t second = store_.Append(operation);
    ASSERT_GT(first, 0);
    // Consecutive appends get consecutive ids, which the paging test also relies on.
    EXPECT_EQ(second, first + 1);

    const auto entries = All();
    ASSERT_EQ(entries.size(), 2u);
    const HistoryEntry& back = entries[0];
    EXPECT_EQ(back.id, second);
    EXPECT_EQ(back.time, kT0 + 5);
    EXPECT_EQ(back.event, HistoryEvent::kOperationStarted);
    EXPECT_EQ(back.Kind(), HistoryKind::kOperation);
    EXPECT_EQ(back.address, 7);
    EXPECT_EQ(back.title, "Котельная 7");
    EXPECT_EQ(back.text, operation.text);  // any bytes, embedded zero included
    EXPECT_EQ(back.user, "operator");
    EXPECT_EQ(back.alarmType, 8);
    EXPECT_EQ(back.deviceKind, 1);
    EXPECT_EQ(back.device, 5);
    EXPECT_EQ(entries[1].id, first);
}

TEST_F(HistoryStoreTest, PagesFollowOneAnotherWithoutGapOrRepeatAcrossEqualTimes) {
    // This gives ten entries at kT0, ten at kT0 + 1 and five at kT0 + 2. A page of 7 therefore
    // ends inside a group of equal times: the first one takes the five newest and two of the ten
    // at kT0 + 1.
    for (int i = 0; i < 25; ++i) {
        store_.Append(Entry(HistoryEvent::kStationStarted, kT0 + i / 10, 0));  // ten per second
    }
    ASSERT_TRUE(store_.Flush(kWaitMs));
    std::vector<int64_t> seen;
    std::optional<HistoryCursor> after;
    // The pages hold 7, 7, 7 and 4 entries, and the empty fifth page ends the loop.
    for (;;) {
        const auto page = reader_.Page({}, after, 7);
        if (page.empty()) {
            break;
        }
        for (const auto& entry : page) {
            seen.push_back(entry.id);
        }
        // The cursor needs the id beside the time. At kT0 + 1, time alone could not tell the two
        // entries already read from the eight still to come, so a page would either repeat the two
        // or skip the eight.
        after = HistoryCursor{page.back().time, page.back().id};
    }
    ASSERT_EQ(seen.size(), 25u);
    for (size_t i = 1; i < seen.size(); ++i) {
        // A step of exactly one rules out a missing entry, a repeated one and a wrong order at
        // once.
        EXPECT_EQ(seen[i], seen[i - 1] - 1);
    }
}

TEST_F(HistoryStoreTest, FiltersSelectByPeriodControllerAndKind) {
    // Each entry has its own time, so the expected lists below can name entries by time alone.
    store_.Append(Entry(HistoryEvent::kStationStarted, kT0, 0));
    store_.Append(Entry(HistoryEvent::kAlarmAppeared, kT0 + 10, 1));
    store_.Append(Entry(HistoryEvent::kAlarmAppeared, kT0 + 20, 2));
    store_.Append(Entry(HistoryEvent::kOperationStarted, kT0 + 30, 2));
    store_.Append(Entry(HistoryEvent::kSettingsChanged, kT0 + 40, 0));
    ASSERT_TRUE(store_.Flush(kWaitMs));

    struct Case {
        const char* name;
        HistoryFilter filter;
        std::vector<int64_t> times;
    };
    HistoryFilter period;
    period.from = kT0 + 10;
    period.to = kT0 + 30;
    HistoryFilter controller;
    controller.address = 2;
    HistoryFilter alarms;
    alarms.operations = false;
    alarms.station = false;
    HistoryFilter none;
    // Switching off all three kinds must select nothing; it must not be read as having no filter.
    none.alarms = none.operations = none.station = false;
    HistoryFilter stationOnly;
    stationOnly.alarms = stationOnly.operations = false;
    HistoryFilter unacknowledged;
    // The kinds stay at their defaults here, yet only the two alarms are expected: operations and
    // station entries do not count as unacknowledged.
    unacknowledged.unacknowledgedOnly = true;
    const Case cases[] = {
        {"all", {}, {kT0 + 40, kT0 + 30, kT0 + 20, kT0 + 10, kT0}},
        {"period, ends included", period, {kT0 + 30, kT0 + 20, kT0 + 10}},
        {"controller", controller, {kT0 + 30, kT0 + 20}},
        {"alarms", alarms, {kT0 + 20, kT0 + 10}},
        {"no kind", none, {}},
        {"station", stationOnly, {kT0 + 40, kT0}},
        {"unacknowledged", unacknowledged, {kT0 + 20, kT0 + 10}},
    };
    for (const Case& c : cases) {
        std::vector<int64_t> times;
        for (const auto& entry : reader_.Page(c.filter, std::nullopt, 100)) {
            times.push_back(entry.time);
        }
        EXPECT_EQ(times, c.times) << c.name;
        // Count must agree with Page for the same filter, or a total would not match the list
        // shown beside it.
        EXPECT_EQ(reader_.Count(c.filter), static_cast<int64_t>(c.times.size())) << c.name;
    }
}

TEST_F(HistoryStoreTest, AnAlarmThatWentUnseenCountsUntilAcknowledgedAndTheCountSurvives) {
    const int64_t alarm = AlarmCameAndWent(kT0, kT0 + 15);
    ASSERT_TRUE(store_.Flush(kWaitMs));
    // The alarm has two entries, appeared and went, but is counted as one alarm.
    EXPECT_EQ(store_.UnacknowledgedCount(), 1);
    auto entries = All();
    ASSERT_EQ(entries.size(), 2u);
    // Index 1 is the appeared entry. Writing the went entry also puts the time of going on the
    // entry it closes.
    EXPECT_EQ(entries[1].goneTime, kT0 + 15);
    EXPECT_FALSE(entries[0].acknowledged);

    // Acknowledging the went entry acknowledges the alarm it closes.
    store_.Acknowledge({entries[0].id}, "operator", kT0 + 60);
    // The test does not flush here, so it relies on All() to return the acknowledgement just
    // queued, and reads the count only after that.
    entries = All();
    EXPECT_EQ(store_.UnacknowledgedCount(), 0);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].event, HistoryEvent::kAlarmsAcknowledged);
    EXPECT_EQ(entries[0].user, "operator");
    EXPECT_EQ(entries[0].text, "Подтверждено тревог: 1");
    // Both entries of the alarm take the user and time of the acknowledgement, though only the
    // went entry's id was given.
    for (int i : {1, 2}) {
        EXPECT_TRUE(entries[i].acknowledged) << i;
        EXPECT_EQ(entries[i].acknowledgedBy, "operator");
        EXPECT_EQ(entries[i].acknowledgedTime, kT0 + 60);
    }
    EXPECT_EQ(entries[2].id, alarm);

    AlarmCameAndWent(kT0 + 100, kT0 + 110);
    // The second alarm is still unflushed when the store closes, so Close has to write what is
    // queued. The reopened store must find 1: the first alarm was acknowledged before, the second
    // was not.
    store_.Close();
    HistoryStore again(File(), clock_);
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(again.UnacknowledgedCount(), 1);
}

TEST_F(HistoryStoreTest, AnAlarmAcknowledgedWhilePresentIsNotCountedWhenItGoes) {
    const int64_t appeared = store_.Append(Entry(HistoryEvent::kAlarmAppeared, kT0));
    store_.Acknowledge({appeared}, "operator", kT0 + 1);
    HistoryEntry went = Entry(HistoryEvent::kAlarmWent, kT0 + 2);
    // The origin links the went entry to its alarm. Through it the new entry comes out
    // acknowledged, and the count stays at 0 instead of rising when the alarm goes.
    went.origin = appeared;
    store_.Append(went);
    const auto entries = All();
    EXPECT_EQ(store_.UnacknowledgedCount(), 0);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].event, HistoryEvent::kAlarmWent);
    EXPECT_TRUE(entries[0].acknowledged);
}

TEST_F(HistoryStoreTest, AcknowledgingAllShownLeavesWhatTheFilterHides) {
    AlarmCameAndWent(kT0, kT0 + 1, 1);
    AlarmCameAndWent(kT0, kT0 + 1, 2);
    AlarmCameAndWent(kT0 + 2, kT0 + 3, 2);
    ASSERT_TRUE(store_.Flush(kWaitMs));
    ASSERT_EQ(store_.UnacknowledgedCount(), 3);
    HistoryFilter second;
    second.address = 2;
    store_.AcknowledgeAll(second, "operator", kT0 + 10);
    ASSERT_TRUE(store_.Flush(kWaitMs));
    EXPECT_EQ(store_.UnacknowledgedCount(), 1);
    HistoryFilter first;
    first.address = 1;
    first.unacknowledgedOnly = true;
    // One alarm of controller 1 is left, but the reader counts entries, and that alarm has two.
    // UnacknowledgedCount above counts alarms and gives 1.
    EXPECT_EQ(reader_.Count(first), 2);
    // The text counts alarms too: controller 2 had two alarms in four entries, and the
    // acknowledgement says 2.
    EXPECT_EQ(All().front().text, "Подтверждено тревог: 2");
}

// What goes, and when, is the alarm model's to say: the store keeps an alarm open across a
// restart and counts it meanwhile.
TEST_F(HistoryStoreTest, AnAlarmLeftPresentByAnEndedRunStaysOpenAndCountedAtTheNextStart) {
    store_.Append(Entry(HistoryEvent::kAlarmAppeared, kT0));
    AlarmCameAndWent(kT0 + 10, kT0 + 20);
    store_.Append(Entry(HistoryEvent::kStationEnded, kT0 + 30, 0));
    ASSERT_TRUE(store_.Flush(kWaitMs));
    EXPECT_EQ(store_.UnacknowledgedCount(), 2);  // present or gone, not acknowledged
    store_.Close();
    HistoryStore again(File(), clock_);
    ASSERT_TRUE(again.Open());
    again.Append(Entry(HistoryEvent::kStationStarted, kT0 + 60, 0));
    ASSERT_TRUE(again.Flush(kWaitMs));
    // Neither the end of the station nor its next start closes or acknowledges an alarm, so the
    // same two are still counted.
    EXPECT_EQ(again.UnacknowledgedCount(), 2);
    HistoryReader reader(File());
    const auto open = reader.OpenAlarms();
    ASSERT_TRUE(open);
    // Of the two unacknowledged alarms only the one from kT0 is open; the other has gone. Open and
    // unacknowledged are separate conditions.
    ASSERT_EQ(open->size(), 1u);
    EXPECT_EQ((*open)[0].time, kT0);
    EXPECT_FALSE((*open)[0].goneTime);
    EXPECT_EQ(reader.LastTime(), kT0 + 60);
}

TEST_F(HistoryStoreTest, RetentionRemovesOnlyWhatIsOlderThanItsDays) {
    constexpr int64_t kDay = 24 * 60 * 60;
    store_.Append(Entry(HistoryEvent::kStationStarted, kT0 - 40 * kDay, 0));
    store_.Append(Entry(HistoryEvent::kStationStarted, kT0 - 29 * kDay, 0));
    store_.Append(Entry(HistoryEvent::kStationStarted, kT0, 0));
    ASSERT_TRUE(store_.Flush(kWaitMs));
    store_.SetRetentionDays(0);
    ASSERT_TRUE(store_.Flush(kWaitMs));
    EXPECT_EQ(All().size(), 3u);  // 0 keeps everything
    // The entry 40 days old goes, and the one 29 days old stays with a day to spare.
    store_.SetRetentionDays(30);
    ASSERT_TRUE(store_.Flush(kWaitMs));
    const auto kept = All();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].time, kT0 - 29 * kDay);
}

TEST_F(HistoryStoreTest, AppendingToAClosedStoreIsRefusedWithoutHarm) {
    store_.Close();
    // Ids of stored entries are positive, so 0 tells the caller that nothing was queued.
    EXPECT_EQ(store_.Append(Entry(HistoryEvent::kStationStarted, kT0, 0)), 0);
    EXPECT_EQ(store_.Status().state, HistoryStatus::State::kClosed);
}

TEST_F(HistoryStoreTest, ThroughputCountsWhatWasCommittedAndTheDeepestQueue) {
    const int64_t first = store_.Append(Entry(HistoryEvent::kStationStarted, kT0, 0));
    store_.Append(Entry(HistoryEvent::kAlarmAppeared, kT0 + 1));
    TrendBatch batch;
    for (int i = 0; i < 5; ++i) {
        // Trend times are in milliseconds while entry times are in seconds, hence the factor of
        // 1000.
        batch.readings.push_back({{1, 2}, (kT0 + i) * 1000, 1.5 * i, TrendState::kNormal});
    }
    for (uint8_t number : {2, 3}) {
        MinuteAggregate minute{{1, number}, MinuteOf(kT0 * 1000)};
        minute.Add(1.5);
        batch.minutes.push_back(minute);
    }
    ASSERT_TRUE(store_.AppendTrend(batch));
    // The id belongs to a station entry, not an alarm, yet the acknowledgement still writes an
    // entry of its own, the third one counted below.
    store_.Acknowledge({first}, "operator", kT0 + 2);
    ASSERT_TRUE(store_.Flush(kWaitMs));

    const HistoryThroughput throughput = store_.Throughput();
    EXPECT_EQ(throughput.entries, 3u);  // two entries and the acknowledgement
    EXPECT_EQ(throughput.readings, 5u);
    EXPECT_EQ(throughput.minutes, 2u);
    EXPECT_GE(throughput.queueHighWater, 1u);
    // Four items are queued: two entries, one trend batch and one acknowledgement. How many wait
    // at once depends on how fast the writer takes them, so only the bounds 1 and 4 can be
    // checked.
    EXPECT_LE(throughput.queueHighWater, 4u);
    EXPECT_GT(throughput.writerCpuSeconds, 0.0);  // the writer's own thread, not the caller's
    EXPECT_EQ(store_.Status().dropped, 0u);
}

TEST(HistorySchema, AFileWithoutTheJournalIsGivenItAndStampedWithTheVersion) {
    TempDir dir;
    HistoryStore store(dir / "h.db");
    ASSERT_TRUE(store.Open());
    store.Close();
    SqliteError error;
    auto db = SqliteDb::Open(dir / "h.db", true, error);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->QueryInt("PRAGMA user_version"), kHistorySchemaVersion);
    EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sqlite_master WHERE name = 'entries'"), 1);
}

// A journal of the first layout keeps its entries and gains the later indexes and columns.
TEST(HistorySchema, AFirstVersionFileIsBroughtUpToDateWithItsEntries) {
    TempDir dir;
    {
        // The inner scope closes this connection before the store opens the file and upgrades it.
        SqliteError error;
        auto db = SqliteDb::Open(dir / "h.db", false, error);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->Exec(
            std::string(kFirstJournalLayout) +
            "INSERT INTO entries(id, time, kind, event, text) VALUES (7, 100, 3, 20, 'старт');"
            "PRAGMA user_version = 1;"));
    }
    HistoryStore store(dir / "h.db");
    ASSERT_TRUE(store.Open());
    // An empty path means the file was upgraded in place, not set aside for a new one.
    EXPECT_TRUE(store.Status().movedAsideTo.empty());
    EXPECT_EQ(store.Append({}), 8);  // ids go on after the kept ones
    store.Close();
    SqliteError error;
    auto db = SqliteDb::Open(dir / "h.db", true, error);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->QueryInt("PRAGMA user_version"), kHistorySchemaVersion);
    EXPECT_EQ(db->QueryInt("SELECT count(*) FROM entries WHERE id = 7 AND text = 'старт'"), 1);
    EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sqlite_master WHERE name IN "
                           "('entries_went_origin', 'entries_unacked_time', 'entries_open')"),
              3);
    // The old row was inserted without a clearance and must read 0 in the added column.
    EXPECT_EQ(db->QueryInt("SELECT clearance FROM entries WHERE id = 7", -1), 0);
}

}  // namespace
}  // namespace tavrin::test
