/*
 * Runs the journal's SQL on one write connection. Opening configures the database and brings its
 * layout up to date, and an unusable file is renamed so that a fresh one can take its place.
 * Inserting, looking up and acknowledging start no transaction themselves: to make them stand or
 * fall together, a caller puts them between Begin and Commit and calls Rollback when one fails.
 * The two prune calls begin and end their own transaction, so they cannot run inside another.
 */
#include "history/history_writer.h"

#include <sqlite3.h>

#include <ctime>
#include <string>
#include <system_error>

#include "history/history_filter_sql.h"
#include "history/history_schema.h"

namespace tavrin {
namespace {

// One attempt, with no renaming. unreadable tells Open whether another file would help: a locked
// file or a full disk leaves it false, so a good journal is not moved away for a passing problem.
// On failure the connection closes as this returns, before Open renames anything.
std::unique_ptr<HistoryWriter> OpenOnce(const std::filesystem::path& file, SqliteError& error,
                                        bool& unreadable) {
    unreadable = false;
    auto db = SqliteDb::Open(file, false, error, HistoryWriter::kBusyMs);
    if (!db) {
        unreadable = error.code == SQLITE_NOTADB || error.code == SQLITE_CORRUPT;
        return nullptr;
    }
    // journal_mode answers with a row, which Exec steps past.
    const bool configured = db->Exec("PRAGMA journal_mode = WAL") &&
                            db->Exec("PRAGMA synchronous = NORMAL") &&
                            db->Exec("PRAGMA foreign_keys = OFF");
    // SQLite reads little of a file when opening it, so one that is not a database often fails
    // only at these first statements. That is why corruption is looked for again below.
    const MigrationResult migration =
        configured ? MigrateHistorySchema(*db) : MigrationResult::kFailed;
    if (migration == MigrationResult::kCurrent || migration == MigrationResult::kMigrated) {
        return std::make_unique<HistoryWriter>(std::move(*db));
    }
    if (migration == MigrationResult::kNewerFile) {
        // SQLite itself saw no error here, so code and message are set by hand. The file may be in
        // order, but it is moved aside rather than written with an older layout.
        error = {SQLITE_ERROR, "the file was written by a later version of the station"};
        unreadable = true;
        return nullptr;
    }
    error = db->LastError();
    unreadable = OutcomeOf(error.code) == WriteOutcome::kCorrupt;
    return nullptr;
}

}  // namespace

WriteOutcome OutcomeOf(int sqliteCode) {
    // The low byte is the primary result code and the higher bits only refine it: 517 (busy,
    // snapshot) & 0xff gives 5, SQLITE_BUSY.
    switch (sqliteCode & 0xff) {
        case SQLITE_OK:
        case SQLITE_DONE:
            return WriteOutcome::kOk;
        // A file made read-only or a directory taken away may come back as a full disk does.
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
            return WriteOutcome::kDiskFull;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return WriteOutcome::kBusy;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return WriteOutcome::kCorrupt;
        default:
            return WriteOutcome::kFailed;
    }
}

// The main file goes first. If that rename fails, nothing has moved and the empty path says so.
std::filesystem::path HistoryWriter::MoveAside(const std::filesystem::path& file, int64_t now) {
    const auto seconds = static_cast<time_t>(now);
    tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S", &local);
    std::filesystem::path aside = file;
    aside += std::string(".unreadable-") + stamp;
    std::error_code failed;
    std::filesystem::rename(file, aside, failed);
    if (failed) {
        return {};
    }
    // The WAL must follow under the new name, since SQLite finds it by adding -wal to the
    // database's name. Left behind, it would lie beside the new database, and the old file would
    // lack the commits held only there. A companion that cannot be moved does not change the
    // result.
    for (const char* companion : {"-wal", "-shm"}) {
        std::filesystem::path from = file;
        from += companion;
        std::filesystem::path to = aside;
        to += companion;
        std::error_code ignored;
        if (std::filesystem::exists(from, ignored)) {
            std::filesystem::rename(from, to, ignored);
        }
    }
    return aside;
}

std::unique_ptr<HistoryWriter> HistoryWriter::Open(const std::filesystem::path& file, int64_t now,
                                                   std::filesystem::path& movedAsideTo,
                                                   SqliteError& error) {
    bool unreadable = false;
    auto writer = OpenOnce(file, error, unreadable);
    if (writer || !unreadable) {
        return writer;
    }
    // Tried once only: if the fresh file fails too, the result is null while movedAsideTo still
    // names the renamed one. If the rename fails, error keeps the reason the first attempt gave.
    movedAsideTo = MoveAside(file, now);
    if (movedAsideTo.empty()) {
        return nullptr;
    }
    return OpenOnce(file, error, unreadable);
}

HistoryWriter::~HistoryWriter() {
    // Statements go before the connection they were prepared on.
    insert_.reset();
    closeAlarm_.reset();
    trends_.reset();
}

FileCheck HistoryWriter::Check(const std::atomic<bool>& stop) {
    auto interrupt = [](void* flag) -> int {
        return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
    };
    // SQLite calls the handler about every 10000 steps of its virtual machine, and a nonzero
    // answer ends the statement with SQLITE_INTERRUPT. The cast only fits the void pointer: the
    // flag is read, not written.
    sqlite3_progress_handler(db_.Handle(), 10000, interrupt, const_cast<std::atomic<bool>*>(&stop));
    FileCheck result = FileCheck::kSound;
    {
        SqliteStatement check(db_, "PRAGMA quick_check");
        // The first row is enough: a sound file gives the single row "ok", a damaged one starts
        // with a description of a problem.
        if (check.Step()) {
            result = check.Text(0) == "ok" ? FileCheck::kSound : FileCheck::kDamaged;
        } else if (check.Failed()) {
            const int code = db_.LastError().code & 0xff;
            result = code == SQLITE_INTERRUPT                    ? FileCheck::kInterrupted
                     : OutcomeOf(code) == WriteOutcome::kCorrupt ? FileCheck::kDamaged
                                                                 : FileCheck::kFailed;
        }
    }
    // Left in place, the handler would interrupt later statements once stop is true, and would
    // keep the address of a flag it does not own.
    sqlite3_progress_handler(db_.Handle(), 0, nullptr, nullptr);
    return result;
}

bool HistoryWriter::Begin() {
    // IMMEDIATE takes the write lock now, so another program's lock shows here, before any entry
    // of the batch is written.
    return db_.Exec("BEGIN IMMEDIATE");
}

WriteOutcome HistoryWriter::Commit() {
    if (db_.Exec("COMMIT")) {
        return WriteOutcome::kOk;
    }
    // Read before Rollback, whose own statement could fail and replace the kept error.
    const WriteOutcome outcome = OutcomeOf(db_.LastError().code);
    Rollback();
    return outcome == WriteOutcome::kOk ? WriteOutcome::kFailed : outcome;
}

void HistoryWriter::Rollback() {
    // A failed COMMIT may have ended the transaction already; its error is the one to keep.
    if (db_.InTransaction()) {
        db_.Exec("ROLLBACK");
    }
    // Told even when SQLite had already ended the transaction, because the trend rows written in
    // it are gone either way.
    trends_->Forget();
}

// Writes one entry and, for a went alarm, also sets the gone time of the alarm it closes. False
// may come after the first of the two writes, so the caller must roll back to undo both.
bool HistoryWriter::Insert(const HistoryEntry& e) {
    if (!insert_) {
        // Parameter 12, the origin, is used again in the subqueries, so a went entry starts with
        // its alarm's acknowledgement. If alarm 7 was acknowledged, entry 12 with origin 7 gets
        // the same acked, ack_time and ack_user. With origin 0 or no such row, acked is 0 and the
        // others NULL.
        insert_ = std::make_unique<SqliteStatement>(
            db_,
            "INSERT INTO entries (id, time, kind, event, address, title, alarm_type, device_kind, "
            "device, text, user, origin, clearance, acked, ack_time, ack_user) VALUES (?, ?, ?, "
            "?, ?, ?, ?, ?, ?, ?, ?, ?12, ?13, "
            "COALESCE((SELECT acked FROM entries WHERE id = ?12 AND ?12 <> 0), 0), "
            "(SELECT ack_time FROM entries WHERE id = ?12 AND ?12 <> 0), "
            "(SELECT ack_user FROM entries WHERE id = ?12 AND ?12 <> 0))");
        closeAlarm_ = std::make_unique<SqliteStatement>(
            db_, "UPDATE entries SET gone = ? WHERE id = ? AND event = 1");
    }
    SqliteStatement& insert = *insert_;
    insert.Reset();
    insert.Bind(1, e.id)
        .Bind(2, e.time)
        .Bind(3, static_cast<int64_t>(KindOf(e.event)))
        .Bind(4, static_cast<int64_t>(e.event))
        .Bind(5, static_cast<int64_t>(e.address))
        .Bind(6, e.title)
        .Bind(7, static_cast<int64_t>(e.alarmType))
        .Bind(8, static_cast<int64_t>(e.deviceKind))
        .Bind(9, static_cast<int64_t>(e.device))
        .Bind(10, e.text)
        .Bind(11, e.user)
        .Bind(12, e.origin)
        .Bind(13, static_cast<int64_t>(e.clearance));
    if (!insert.Run()) {
        return false;
    }
    if (e.event == HistoryEvent::kAlarmWent && e.origin != 0) {
        SqliteStatement& close = *closeAlarm_;
        close.Reset();
        close.Bind(1, e.time).Bind(2, e.origin);
        // An alarm that is no longer in the table matches no row, which still counts as success.
        return close.Run();
    }
    return true;
}

// Leaves out ids that are unknown or already acknowledged. An alarm can come twice: with 7 and its
// went entry 12 both given, the result is 7, 7.
std::vector<int64_t> HistoryWriter::UnacknowledgedAlarms(const std::vector<int64_t>& ids) {
    std::vector<int64_t> alarms;
    SqliteStatement find(db_,
                         "SELECT a.id FROM entries e JOIN entries a ON a.id = CASE WHEN "
                         "e.event = 2 THEN e.origin ELSE e.id END WHERE e.id = ? AND a.event = 1 "
                         "AND a.acked = 0");
    for (int64_t id : ids) {
        find.Reset();
        find.Bind(1, id);
        if (find.Step()) {
            alarms.push_back(find.Int(0));
        }
    }
    return alarms;
}

std::vector<int64_t> HistoryWriter::UnacknowledgedAlarms(const HistoryFilter& filter) {
    std::vector<int64_t> alarms;
    const HistoryFilterSql where(filter);
    SqliteStatement find(db_,
                         "SELECT DISTINCT CASE WHEN event = 2 THEN origin ELSE id END FROM "
                         "entries WHERE " +
                             where.Condition() + " AND event IN (1, 2) AND acked = 0");
    where.Bind(find, 1);
    while (find.Step()) {
        // A went entry with origin 0 names no alarm to acknowledge.
        if (find.Int(0) != 0) {
            alarms.push_back(find.Int(0));
        }
    }
    return alarms;
}

// The acked = 0 condition keeps the first acknowledgement's time and user, and makes a repeated id
// harmless: for 7, 7 the second update changes no row and is not counted.
int HistoryWriter::Acknowledge(const std::vector<int64_t>& alarms, const std::string& user,
                               int64_t time) {
    SqliteStatement mark(db_,
                         "UPDATE entries SET acked = 1, ack_time = ?, ack_user = ? WHERE acked = 0 "
                         "AND ((event = 1 AND id = ?3) OR (event = 2 AND origin = ?3))");
    int marked = 0;
    for (int64_t alarm : alarms) {
        mark.Reset();
        mark.Bind(1, time).Bind(2, user).Bind(3, alarm);
        // Counts alarms, not rows: alarm 7 and its went entry change two rows but add one. Run is
        // checked first because Changes would still give an earlier statement's number after a
        // failure.
        if (mark.Run() && db_.Changes() > 0) {
            ++marked;
        }
    }
    return marked;
}

// An entry exactly at cutoff stays. A result equal to limit means that more may be left, so the
// caller can repeat in short transactions and let other writes in between.
int64_t HistoryWriter::PruneBefore(int64_t cutoff, int limit) {
    if (!Begin()) {
        return -1;
    }
    // The limit sits in a subquery because DELETE takes a LIMIT of its own only in specially built
    // SQLite libraries.
    SqliteStatement prune(db_,
                          "DELETE FROM entries WHERE id IN (SELECT id FROM entries WHERE time < ? "
                          "LIMIT ?)");
    prune.Bind(1, cutoff).Bind(2, static_cast<int64_t>(limit));
    if (!prune.Run()) {
        Rollback();
        return -1;
    }
    const int64_t removed = db_.Changes();
    return Commit() == WriteOutcome::kOk ? removed : -1;
}

int64_t HistoryWriter::PruneTrendsBefore(int64_t cutoffMs) {
    if (!Begin()) {
        return -1;
    }
    const int64_t removed = trends_->PruneBefore(cutoffMs);
    if (removed < 0) {
        Rollback();
        return -1;
    }
    return Commit() == WriteOutcome::kOk ? removed : -1;
}

int64_t HistoryWriter::CountUnacknowledged() {
    // Present or gone: an alarm waits for the operator until acknowledged.
    return db_.QueryInt("SELECT count(*) FROM entries WHERE event = 1 AND acked = 0", 0);
}

// max over an empty table gives one NULL row, which QueryInt turns into 0.
int64_t HistoryWriter::MaxId() {
    return db_.QueryInt("SELECT max(id) FROM entries", 0);
}

}  // namespace tavrin
