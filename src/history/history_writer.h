#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "history/history_entry.h"
#include "history/sqlite_db.h"
#include "history/trend_writer.h"

namespace tavrin {

// How a write went, as the writer thread must act on it.
enum class WriteOutcome {
    kOk,
    kDiskFull,  // try again later: nothing of the batch was kept
    kBusy,      // another program holds the file's lock: try again while it does
    kCorrupt,   // the file must be moved aside
    kFailed,
};

// What a look through the whole file found.
enum class FileCheck { kSound, kDamaged, kInterrupted, kFailed };

WriteOutcome OutcomeOf(int sqliteCode);

// The journal's write connection: the statements the writer thread runs, one thread only.
class HistoryWriter {
public:
    // How long a write waits for another program's lock before the writer's loop takes over
    // (which looks at the stop request between tries).
    static constexpr int kBusyMs = 250;

    // Opens or creates the file in WAL mode and brings its layout up to date. A file that is
    // not a database, is corrupt or was written by a later version is renamed to
    // "<name>.unreadable-<local time>" (movedAsideTo) and a new one started; null when no
    // database could be opened (error says why).
    static std::unique_ptr<HistoryWriter> Open(const std::filesystem::path& file, int64_t now,
                                               std::filesystem::path& movedAsideTo,
                                               SqliteError& error);
    // Renames the file and its WAL companions aside; the new name, or empty when it failed.
    static std::filesystem::path MoveAside(const std::filesystem::path& file, int64_t now);

    explicit HistoryWriter(SqliteDb db)
        : db_(std::move(db)), trends_(std::make_unique<TrendWriter>(db_)) {}
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Reads every page of the file (SQLite's quick check: a damaged page opens fine and fails
    // only when a statement reaches it); gives up when stop becomes true.
    FileCheck Check(const std::atomic<bool>& stop);

    bool Begin();
    WriteOutcome Commit();
    void Rollback();

    bool Insert(const HistoryEntry& entry);
    // The appeared alarms the entries stand for that are not acknowledged yet.
    std::vector<int64_t> UnacknowledgedAlarms(const std::vector<int64_t>& ids);
    std::vector<int64_t> UnacknowledgedAlarms(const HistoryFilter& filter);
    // Marks the alarms and their went entries acknowledged; gives how many alarms it marked.
    int Acknowledge(const std::vector<int64_t>& alarms, const std::string& user, int64_t time);

    // Removes up to `limit` entries older than cutoff in its own transaction; the number
    // removed, or -1 when it failed.
    int64_t PruneBefore(int64_t cutoff, int limit);
    // Removes trend readings and minutes before cutoffMs in its own transaction; the number
    // removed, or -1 when it failed.
    int64_t PruneTrendsBefore(int64_t cutoffMs);
    // Alarms not acknowledged, present or gone.
    int64_t CountUnacknowledged();
    int64_t MaxId();

    const SqliteError& LastError() const { return db_.LastError(); }
    SqliteDb& Db() { return db_; }
    TrendWriter& Trends() { return *trends_; }

private:
    SqliteDb db_;
    // Prepared once: the writer inserts thousands of entries a second.
    std::unique_ptr<SqliteStatement> insert_;
    std::unique_ptr<SqliteStatement> closeAlarm_;
    std::unique_ptr<TrendWriter> trends_;
};

}  // namespace tavrin
