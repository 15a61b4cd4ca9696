// The journal against what a plant's PC does to files: a damaged page, another program
// holding the file's lock, the station stopped meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "history/history_reader.h"
#include "history/history_store.h"
#include "history/sqlite_db.h"
#include "platform/station_notices.h"
#include "support/journal_files.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

constexpr uint32_t kWaitMs = 10000;
constexpr const char* kHeldText = "Журнал станции занят другой программой: записи ждут";

HistoryEntry Alarm(int64_t time, std::string text = "Порог 1") {
    HistoryEntry entry;
    entry.event = HistoryEvent::kAlarmAppeared;
    entry.time = time;
    entry.address = 1;
    entry.text = std::move(text);
    return entry;
}

// Waits on the writer's own thread's reports until the store is in the state.
bool WaitForState(HistoryStore& store, HistoryStatus::State state) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (store.Status().state != state) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

int Count(const std::vector<HistoryEntry>& entries, HistoryEvent event) {
    return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                          [&](const HistoryEntry& e) { return e.event == event; }));
}

// The text of the first entry of the kind.
std::string NoteOf(const std::vector<HistoryEntry>& entries, HistoryEvent event) {
    for (const HistoryEntry& entry : entries) {
        if (entry.event == event) {
            return entry.text;
        }
    }
    return {};
}

class HistoryFaultsTest : public ::testing::Test {
protected:
    std::filesystem::path File() const { return dir_ / "station-history.db"; }

    // A stopped journal of a few hundred entries.
    void WriteJournal(int entries) {
        HistoryStore store(File(), clock_);
        ASSERT_TRUE(store.Open());
        for (int i = 0; i < entries; ++i) {
            store.Append(Alarm(1700000000 + i,
                               "Превышение порога 1 на датчике CO-02 " + std::string(60, 'x')));
        }
        ASSERT_TRUE(store.Flush(kWaitMs));
    }

    // Another program's connection in an exclusive transaction, as an sqlite3 shell holds it.
    std::optional<SqliteDb> HoldLock() {
        SqliteError error;
        std::optional<SqliteDb> other = SqliteDb::Open(File(), false, error, 0);
        if (other && !other->Exec("BEGIN EXCLUSIVE")) {
            other.reset();
        }
        return other;
    }

    std::vector<HistoryEntry> Entries() {
        HistoryReader reader(File());
        return reader.Page({}, std::nullopt, 100000);
    }

    TempDir dir_;
    FakeClock clock_{1000, 1700001000};
};

TEST_F(HistoryFaultsTest, ADamagedPageIsFoundAtStartTheFileMovedAsideAndTheLossTheFirstEntry) {
    WriteJournal(400);
    DamagePage(File(), 3);

    StationNotices notices;
    HistoryStore store(File(), clock_);
    store.ReportTo(&notices);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(store.Open());
    const int64_t id = store.Append(Alarm(1700001000, "после повреждения"));
    EXPECT_GT(id, 0);
    ASSERT_TRUE(store.Flush(kWaitMs));
    store.Close();  // returns: the writer does not go round the damaged file for ever
    const std::string log = ::testing::internal::GetCapturedStderr();

    const std::filesystem::path aside = store.Status().movedAsideTo;
    ASSERT_FALSE(aside.empty()) << log;
    EXPECT_TRUE(std::filesystem::exists(aside));
    EXPECT_EQ(aside.filename().string().rfind("station-history.db.unreadable-", 0), 0u);
    // The new file holds the note of the move and what came after it, nothing of the old.
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(Count(entries, HistoryEvent::kJournalReplaced), 1);
    EXPECT_NE(NoteOf(entries, HistoryEvent::kJournalReplaced).find(aside.filename().string()),
              std::string::npos);
    EXPECT_EQ(NoteOf(entries, HistoryEvent::kAlarmAppeared), "после повреждения");
    // Said once, with the name it was moved to.
    const std::string said = "was damaged; moved to " + aside.string();
    EXPECT_NE(log.find(said), std::string::npos) << log;
    EXPECT_EQ(log.find(said), log.rfind(said)) << log;
}

// An alarm of the damaged file that goes after it was moved aside: its appeared entry is in
// that file, so the new one gets no went entry pointing at nothing. One of this run keeps both.
TEST_F(HistoryFaultsTest, AnAlarmOfTheFileMovedAsideDoesNotGoInTheNewFile) {
    WriteJournal(400);
    DamagePage(File(), 3);
    HistoryStore store(File(), clock_);
    ASSERT_TRUE(store.Open());
    HistoryEntry oldAlarmWent = Alarm(1700001001);
    oldAlarmWent.event = HistoryEvent::kAlarmWent;
    oldAlarmWent.origin = 5;  // an alarm of the file as it was
    store.Append(oldAlarmWent);
    const int64_t appeared = store.Append(Alarm(1700001002, "после повреждения"));
    HistoryEntry went = Alarm(1700001003, "после повреждения");
    went.event = HistoryEvent::kAlarmWent;
    went.origin = appeared;
    store.Append(went);
    ASSERT_TRUE(store.Flush(kWaitMs));
    store.Close();

    ASSERT_FALSE(store.Status().movedAsideTo.empty());
    const auto entries = Entries();
    EXPECT_EQ(Count(entries, HistoryEvent::kAlarmAppeared), 1);
    ASSERT_EQ(Count(entries, HistoryEvent::kAlarmWent), 1);
    for (const HistoryEntry& entry : entries) {
        if (entry.event == HistoryEvent::kAlarmWent) {
            EXPECT_EQ(entry.origin, appeared);
        }
    }
}

TEST_F(HistoryFaultsTest, AStatementThatMeetsADamagedPageMovesTheFileAsideAndKeepsTheBatch) {
    WriteJournal(400);
    HistoryStore store(File(), clock_);
    ASSERT_TRUE(store.Open());
    store.Append(Alarm(1700001000, "до повреждения"));  // written after the writer's check
    ASSERT_TRUE(store.Flush(kWaitMs));
    // Damaged under a running writer, which looked the file through when it started. Another
    // program's write makes it read the pages again rather than from its cache; the next
    // acknowledgement reads the damaged ones.
    DamagePage(File(), 3);
    DamagePage(File(), 5);
    {
        SqliteError error;
        std::optional<SqliteDb> other = SqliteDb::Open(File(), false, error, 1000);
        ASSERT_TRUE(other);
        ASSERT_TRUE(other->Exec("CREATE TABLE another_program (a)"));
    }
    store.AcknowledgeAll({}, "ivanov", 1700001001);
    store.Append(Alarm(1700001002, "после повреждения"));
    ASSERT_TRUE(store.Flush(kWaitMs));
    store.Close();

    ASSERT_FALSE(store.Status().movedAsideTo.empty());
    const auto entries = Entries();
    EXPECT_EQ(Count(entries, HistoryEvent::kJournalReplaced), 1);
    // The batch that met the damage went into the new file.
    EXPECT_EQ(Count(entries, HistoryEvent::kAlarmsAcknowledged), 1);
    EXPECT_EQ(NoteOf(entries, HistoryEvent::kAlarmAppeared), "после повреждения");
}

TEST_F(HistoryFaultsTest, ALockHeldByAnotherProgramLosesNothingAndIsToldOnceUntilItEnds) {
    StationNotices notices;
    HistoryStore store(File(), clock_, /*retryMs=*/5);
    store.ReportTo(&notices);
    ASSERT_TRUE(store.Open());
    store.Append(Alarm(1700000000));
    ASSERT_TRUE(store.Flush(kWaitMs));

    std::optional<SqliteDb> other = HoldLock();
    ASSERT_TRUE(other);
    ::testing::internal::CaptureStderr();
    for (int i = 1; i <= 79; ++i) {
        EXPECT_GT(store.Append(Alarm(1700000000 + i)), 0);
    }
    ASSERT_TRUE(WaitForState(store, HistoryStatus::State::kHeld));
    EXPECT_EQ(notices.Latest(), kHeldText);
    EXPECT_FALSE(store.Flush(50));  // nothing committed while the lock is held
    ASSERT_TRUE(other->Exec("COMMIT"));

    ASSERT_TRUE(store.Flush(kWaitMs));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(store.Status().state, HistoryStatus::State::kWriting);
    EXPECT_EQ(store.Status().dropped, 0u);
    EXPECT_EQ(notices.Latest(), "");
    const auto entries = Entries();
    EXPECT_EQ(entries.size(), 80u);
    EXPECT_EQ(Count(entries, HistoryEvent::kEntriesLost), 0);
    // Tried every 5 ms while held, told once, and once more when it wrote again.
    EXPECT_EQ(log.find("held by another program"), log.rfind("held by another program")) << log;
    EXPECT_NE(log.find("writing again"), std::string::npos) << log;
}

TEST_F(HistoryFaultsTest, TrendsGiveWayToEntriesWhileHeldAndAnEntrySaysWhatWasLost) {
    HistoryStore store(File(), clock_, /*retryMs=*/5, /*trendLimit=*/3);
    ASSERT_TRUE(store.Open());
    std::optional<SqliteDb> other = HoldLock();
    ASSERT_TRUE(other);
    store.Append(Alarm(1700000000));
    ASSERT_TRUE(WaitForState(store, HistoryStatus::State::kHeld));
    for (int i = 0; i < 10; ++i) {
        TrendBatch batch;
        batch.readings.push_back(
            {{1, 2}, (1700000100 + i) * int64_t{1000}, 1.0 * i, TrendState::kNormal});
        store.AppendTrend(batch);
        store.Append(Alarm(1700000100 + i));
    }
    ASSERT_TRUE(other->Exec("COMMIT"));
    ASSERT_TRUE(store.Flush(kWaitMs));

    EXPECT_EQ(store.Status().dropped, 7u);
    const auto entries = Entries();
    EXPECT_EQ(Count(entries, HistoryEvent::kAlarmAppeared), 11);  // every alarm kept
    EXPECT_EQ(Count(entries, HistoryEvent::kEntriesLost), 1);
    EXPECT_NE(NoteOf(entries, HistoryEvent::kEntriesLost).find("показаний трендов 7"),
              std::string::npos);
}

TEST_F(HistoryFaultsTest, AStopWhileTheLockIsHeldEndsTheWriterAtOnceAndSaysWhatWasLeft) {
    HistoryStore store(File(), clock_, /*retryMs=*/60000);
    ASSERT_TRUE(store.Open());
    std::optional<SqliteDb> other = HoldLock();
    ASSERT_TRUE(other);
    store.Append(Alarm(1700000000));
    store.Append(Alarm(1700000001));
    ASSERT_TRUE(WaitForState(store, HistoryStatus::State::kHeld));
    ::testing::internal::CaptureStderr();
    store.Close();  // would wait a minute to retry, or for ever for the lock, without the stop
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(store.Status().dropped, 2u);
    EXPECT_NE(log.find("stopped before it could write"), std::string::npos) << log;
    EXPECT_NE(log.find("записей 2"), std::string::npos) << log;
}

// The note of the move is the writer's own, never queued: a Flush after it still waits for
// what is queued (here held up by another program's lock).
TEST_F(HistoryFaultsTest, FlushWaitsForWhatIsQueuedAfterTheWriterReplacedTheFile) {
    WriteJournal(400);
    DamagePage(File(), 3);
    HistoryStore store(File(), clock_, /*retryMs=*/5);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(store.Open());
    const auto noted = [&] { return Count(Entries(), HistoryEvent::kJournalReplaced) == 1; };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!noted() && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(noted());

    std::optional<SqliteDb> other = HoldLock();
    ASSERT_TRUE(other);
    store.Append(Alarm(1700001000, "после замены"));
    EXPECT_FALSE(store.Flush(50));  // not written while the lock is held
    ASSERT_TRUE(other->Exec("COMMIT"));
    ASSERT_TRUE(store.Flush(kWaitMs));
    EXPECT_EQ(NoteOf(Entries(), HistoryEvent::kAlarmAppeared), "после замены");
}

}  // namespace
}  // namespace tavrin::test
