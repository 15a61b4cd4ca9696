/*
 * Forks a child that appends entries without end and reports its progress through a pipe, each
 * report pairing the milliseconds since its start with the last id. After about 2.5 seconds of
 * reports the parent kills it with SIGKILL, so no destructor or final flush runs. It then opens
 * the same database and compares it with the reports.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "history/history_store.h"
#include "history/sqlite_db.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

HistoryEntry Entry(int64_t time) {
    HistoryEntry entry;
    entry.event = HistoryEvent::kStationStarted;
    entry.time = time;
    entry.text = std::string(80, 'k');
    return entry;
}

// A station killed while writing hard: the file opens, is whole, and holds everything
// appended more than a second before the kill.
TEST(HistoryReliability, KillingTheStationWhileWritingKeepsAWholeFile) {
    TempDir dir;
    const auto file = dir / "h.db";
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        HistoryStore store(file);
        if (!store.Open()) {
            // _exit skips the exit handlers copied from the test process by fork.
            _exit(3);
        }
        const auto start = std::chrono::steady_clock::now();
        for (int64_t n = 1;; ++n) {
            const int64_t id = store.Append(Entry(n));
            if (n % 200 == 0) {
                const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count();
                const int64_t line[2] = {ms, id};
                if (write(report[1], line, sizeof line) != sizeof line) {
                    _exit(4);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }
    // With the parent's copy of the write end closed, read returns 0 if the child dies early
    // instead of blocking forever.
    close(report[1]);
    std::vector<std::pair<int64_t, int64_t>> appended;  // (ms since start, last id)
    int64_t line[2];
    while (read(report[0], line, sizeof line) == sizeof line) {
        appended.emplace_back(line[0], line[1]);
        if (line[0] >= 2500) {
            break;
        }
    }
    kill(child, SIGKILL);
    int status = 0;
    // Once the child is reaped, its file locks are gone and nothing writes to the database.
    waitpid(child, &status, 0);
    close(report[0]);
    ASSERT_FALSE(appended.empty());
    const int64_t killedAt = appended.back().first;
    int64_t mustHave = 0;
    for (const auto& [ms, id] : appended) {
        // If the last report came at 2504 ms, the newest one at or before 1504 ms sets the id that
        // must have survived.
        if (ms <= killedAt - 1000) {
            mustHave = id;
        }
    }
    ASSERT_GT(mustHave, 0);

    SqliteError error;
    auto db = SqliteDb::Open(file, false, error);
    ASSERT_TRUE(db) << error.message;
    SqliteStatement check(*db, "PRAGMA integrity_check");
    ASSERT_TRUE(check.Step());
    EXPECT_EQ(check.Text(0), "ok");
    EXPECT_GE(db->QueryInt("SELECT max(id) FROM entries"), mustHave);
    // Ids count up from 1, so a count equal to mustHave means no entry up to it is missing.
    EXPECT_EQ(db->QueryInt("SELECT count(*) FROM entries WHERE id <= " + std::to_string(mustHave)),
              mustHave);
}

}  // namespace
}  // namespace tavrin::test
