/*
 * Runs the store on real files that it cannot use or cannot go on writing: garbage, a database
 * with a higher version number, a missing directory and a full disk. Each test prepares the
 * condition, opens the store and checks its status. What reached the disk is then read through a
 * separate connection, after a Flush wherever entries were appended, because the writer commits on
 * its own thread.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "history/history_reader.h"
#include "history/history_store.h"
#include "history/sqlite_db.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

constexpr uint32_t kWaitMs = 10000;

HistoryEntry Station(int64_t time, std::string text = "start") {
    HistoryEntry entry;
    entry.event = HistoryEvent::kStationStarted;
    entry.time = time;
    entry.text = std::move(text);
    return entry;
}

// Directory iteration has no defined order, so the caller first checks that exactly one file was
// found before taking the front one.
std::vector<std::filesystem::path> AsideFiles(const TempDir& dir) {
    std::vector<std::filesystem::path> found;
    for (const auto& item : std::filesystem::directory_iterator(dir.Path())) {
        if (item.path().filename().string().find(".unreadable-") != std::string::npos &&
            item.path().extension() != ".db-wal") {
            found.push_back(item.path());
        }
    }
    return found;
}

TEST(HistoryReliability, AFileThatIsNotADatabaseIsMovedAsideAndANewOneStarted) {
    TempDir dir;
    const std::string garbage(8192, '\x5a');
    WriteFile(dir / "h.db", garbage);
    HistoryStore store(dir / "h.db");
    ASSERT_TRUE(store.Open()) << store.Status().problem;
    const auto aside = store.Status().movedAsideTo;
    ASSERT_FALSE(aside.empty());
    // The old file is moved as it stands, byte for byte, with no attempt at repair.
    EXPECT_EQ(ReadFile(aside), garbage);  // nothing of it is lost
    EXPECT_GT(store.Append(Station(1)), 0);
    ASSERT_TRUE(store.Flush(kWaitMs));
    HistoryReader reader(dir / "h.db");
    // Two entries: the store's own note of the replacement and the one appended above.
    ASSERT_EQ(reader.Count({}), 2);
    // An entry of the new file says where the old one went.
    const auto entries = reader.Page({}, std::nullopt, 10);
    const auto note = std::find_if(entries.begin(), entries.end(), [](const HistoryEntry& e) {
        return e.event == HistoryEvent::kJournalReplaced;
    });
    ASSERT_NE(note, entries.end());
    EXPECT_NE(note->text.find(aside.filename().string()), std::string::npos);
}

TEST(HistoryReliability, AFileOfALaterVersionIsKeptAsideNotWritten) {
    TempDir dir;
    {
        SqliteError error;
        // The inner scope closes this connection before the store opens the same file.
        auto db = SqliteDb::Open(dir / "h.db", false, error);
        ASSERT_TRUE(db);
        // The file is a sound database, so the version number alone makes the store refuse it.
        ASSERT_TRUE(db->Exec("CREATE TABLE future(x); PRAGMA user_version = 99;"));
    }
    HistoryStore store(dir / "h.db");
    ASSERT_TRUE(store.Open());
    ASSERT_EQ(AsideFiles(dir).size(), 1u);
    SqliteError error;
    auto kept = SqliteDb::Open(AsideFiles(dir).front(), true, error);
    ASSERT_TRUE(kept);
    // Still 99: the store did not stamp its own version on the file before moving it.
    EXPECT_EQ(kept->QueryInt("PRAGMA user_version"), 99);
}

TEST(HistoryReliability, ADirectoryThatCannotHoldTheFileFailsOpenWithAReason) {
    TempDir dir;
    // The parent directory does not exist and Open does not create it. Append then gives 0, where
    // an accepted entry gets a positive id.
    HistoryStore store(dir / "missing" / "h.db");
    EXPECT_FALSE(store.Open());
    EXPECT_EQ(store.Status().state, HistoryStatus::State::kFailed);
    EXPECT_FALSE(store.Status().problem.empty());
    EXPECT_EQ(store.Append(Station(1)), 0);
}

// The disk filling up is a file size limit here: writes past it fail as they do on a full
// disk, and raising it is the space coming back.
TEST(HistoryReliability, AFullDiskHoldsTheEntriesAndWritingResumesWhenSpaceReturns) {
    TempDir dir;
    HistoryStore store(dir / "h.db", SystemClock::Instance(), /*retryMs=*/5);
    ASSERT_TRUE(store.Open());
    store.Append(Station(1));
    ASSERT_TRUE(store.Flush(kWaitMs));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error the store can handle, so this has to come before the limit is
    // lowered.
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, since an unprivileged process may raise it again but not a
    // lowered hard limit. The texts below come to 2000 * 500 = 1000000 bytes, far above these
    // 65536, so the writer is bound to reach it.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    const std::string text(500, 'x');
    for (int i = 0; i < 2000; ++i) {
        store.Append(Station(2 + i, text));
    }
    // The writer thread meets the limit on its own time: look until it reports it.
    for (int look = 0; look < 2000 && store.Status().state != HistoryStatus::State::kDiskFull;
         ++look) {
        // At most 2000 looks of 5 ms, about 10 seconds, the same patience as kWaitMs.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(store.Status().state, HistoryStatus::State::kDiskFull);
    EXPECT_EQ(store.Status().dropped, 0u);
    EXPECT_FALSE(store.Status().problem.empty());

    // The limit goes back up before the signal's handling is restored, or a retry by the writer in
    // between could end the process.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    signal(SIGXFSZ, previous);
    ASSERT_TRUE(store.Flush(kWaitMs));
    EXPECT_EQ(store.Status().state, HistoryStatus::State::kWriting);
    HistoryReader reader(dir / "h.db");
    // The first entry and the 2000 held ones, each exactly once: the failed attempts left neither
    // gaps nor duplicates.
    EXPECT_EQ(reader.Count({}), 2001);
}

}  // namespace
}  // namespace tavrin::test
