/*
 * Wraps SQLite connections, statements and transactions in objects that release them when
 * destroyed. Calls report failure by their return value, and the code and message stay in the
 * SqliteDb, shared by its statements and transactions. A statement is bound, stepped until false,
 * then Reset before it is bound again. Statements and transactions refer to the SqliteDb object
 * itself, so it must outlive them and must not be moved while they exist.
 */
#include "history/sqlite_db.h"

#include <sqlite3.h>

#include <utility>

namespace tavrin {

SqliteDb::~SqliteDb() {
    Close();
}

SqliteDb::SqliteDb(SqliteDb&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), error_(std::move(other.error_)) {}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept {
    if (this != &other) {
        Close();
        db_ = std::exchange(other.db_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

void SqliteDb::Close() {
    if (db_ != nullptr) {
        // The v2 call lets a connection with unfinalized statements close later, when the last of
        // them is finalized.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

std::optional<SqliteDb> SqliteDb::Open(const std::filesystem::path& file, bool readOnly,
                                       SqliteError& error, int busyMs) {
    sqlite3* handle = nullptr;
    // NOMUTEX drops SQLite's own locking of the connection, so two threads must not use it at the
    // same time.
    const int flags =
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
        SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(file.c_str(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        error.code = rc;
        // SQLite usually hands out a handle even when opening fails. The message belongs to it, so
        // it is copied before the close; without a handle only the general text for the code is
        // available.
        error.message = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
        sqlite3_close_v2(handle);
        return std::nullopt;
    }
    // Codes come back as plain primary ones, so callers can compare them directly with
    // SQLITE_CORRUPT and the like.
    sqlite3_extended_result_codes(handle, 0);
    sqlite3_busy_timeout(handle, busyMs);
    return SqliteDb(handle);
}

// The text is copied because SQLite may overwrite it at the next call. Success does not clear the
// kept error, so it means something only right after a failure.
void SqliteDb::KeepError(int code) {
    error_.code = code;
    error_.message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
}

bool SqliteDb::Exec(std::string_view sql) {
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    const std::string text(sql);
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        KeepError(rc);
        return false;
    }
    return true;
}

// The fallback stands for no row, a NULL and a failed query alike.
int64_t SqliteDb::QueryInt(std::string_view sql, int64_t fallback) {
    SqliteStatement statement(*this, sql);
    if (statement.Step() && !statement.IsNull(0)) {
        return statement.Int(0);
    }
    return fallback;
}

bool SqliteDb::InTransaction() const {
    // Autocommit is off only inside a transaction. SQLite may end one itself after an error such
    // as a full disk, and this then gives false.
    return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

int SqliteDb::Changes() const {
    return sqlite3_changes(db_);
}

SqliteStatement::SqliteStatement(SqliteDb& db, std::string_view sql) : db_(db) {
    const int rc =
        sqlite3_prepare_v2(db.db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        db_.KeepError(rc);
        // With no statement, binds do nothing and Step and Run give false, so a caller can chain
        // its binds and check only the run.
        stmt_ = nullptr;
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

SqliteStatement& SqliteStatement::Bind(int index, int64_t value) {
    if (stmt_ != nullptr) {
        sqlite3_bind_int64(stmt_, index, value);
    }
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
    if (stmt_ != nullptr) {
        // TRANSIENT makes SQLite copy the text, so the caller's string may go before the statement
        // runs.
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    return *this;
}

SqliteStatement& SqliteStatement::BindBlob(int index, std::string_view bytes) {
    if (stmt_ != nullptr) {
        sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT);
    }
    return *this;
}

SqliteStatement& SqliteStatement::BindDouble(int index, double value) {
    if (stmt_ != nullptr) {
        sqlite3_bind_double(stmt_, index, value);
    }
    return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
    if (stmt_ != nullptr) {
        sqlite3_bind_null(stmt_, index);
    }
    return *this;
}

bool SqliteStatement::Step() {
    // A failure sticks until Reset. Without this, another sqlite3_step could start the statement
    // again from the beginning.
    if (stmt_ == nullptr || failed_) {
        return false;
    }
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc != SQLITE_DONE) {
        failed_ = true;
        db_.KeepError(rc);
    }
    return false;
}

bool SqliteStatement::Run() {
    // Rows are passed over; only reaching the end without an error counts as success.
    while (Step()) {
    }
    return stmt_ != nullptr && !failed_;
}

void SqliteStatement::Reset() {
    if (stmt_ != nullptr) {
        sqlite3_reset(stmt_);
        // sqlite3_reset keeps the old values, so they are cleared: a parameter not bound again is
        // NULL, not the last run's value.
        sqlite3_clear_bindings(stmt_);
    }
    failed_ = false;
}

// Columns count from 0, while bind indexes count from 1. A NULL reads as 0 here, so IsNull is
// needed to tell them apart.
int64_t SqliteStatement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double SqliteStatement::Double(int column) const {
    return sqlite3_column_double(stmt_, column);
}

bool SqliteStatement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string SqliteStatement::Text(int column) const {
    return std::string(Bytes(column));
}

// The view points into SQLite's memory and ends with the next Step, Reset or the statement's
// destruction; Text makes a copy. NULL and a zero-length blob both give an empty view.
std::string_view SqliteStatement::Bytes(int column) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    return bytes != nullptr ? std::string_view(bytes, static_cast<size_t>(size))
                            : std::string_view();
}

SqliteTransaction::SqliteTransaction(SqliteDb& db) : db_(db) {
    began_ = db_.Exec("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    if (began_ && !done_) {
        db_.Exec("ROLLBACK");
    }
}

bool SqliteTransaction::Commit() {
    if (!began_ || done_) {
        return false;
    }
    if (!db_.Exec("COMMIT")) {
        // done_ stays false, so Commit may be tried again, and otherwise the destructor rolls
        // back.
        return false;
    }
    done_ = true;
    return true;
}

}  // namespace tavrin
