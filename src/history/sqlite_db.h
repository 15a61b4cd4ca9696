#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tavrin {

// A failed SQLite call: its result code and message.
struct SqliteError {
    int code = 0;
    std::string message;
};

// One connection to a database file. Not shared between threads: each thread that reads or
// writes opens its own.
class SqliteDb {
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(SqliteDb&& other) noexcept;
    SqliteDb& operator=(SqliteDb&& other) noexcept;
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens (and with create, creates) the file; the connection waits up to busyMs for
    // another connection's lock.
    static std::optional<SqliteDb> Open(const std::filesystem::path& file, bool readOnly,
                                        SqliteError& error, int busyMs = 2000);

    // Runs statements with no parameters and no rows to read; false with the error kept.
    bool Exec(std::string_view sql);
    // The first column of the first row as an integer, or fallback.
    int64_t QueryInt(std::string_view sql, int64_t fallback = 0);
    // Whether a transaction is open on the connection.
    bool InTransaction() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int Changes() const;

    const SqliteError& LastError() const { return error_; }
    sqlite3* Handle() const { return db_; }
    bool IsOpen() const { return db_ != nullptr; }
    void Close();

private:
    explicit SqliteDb(sqlite3* db) : db_(db) {}
    friend class SqliteStatement;
    void KeepError(int code);

    sqlite3* db_ = nullptr;
    SqliteError error_;
};

// A prepared statement with positional parameters (1-based, as SQLite counts them).
class SqliteStatement {
public:
    SqliteStatement(SqliteDb& db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool IsValid() const { return stmt_ != nullptr; }
    // Not prepared, or a step failed (the error is on the connection).
    bool Failed() const { return stmt_ == nullptr || failed_; }

    SqliteStatement& Bind(int index, int64_t value);
    SqliteStatement& Bind(int index, std::string_view text);
    SqliteStatement& BindNull(int index);
    // Named apart from Bind so an int argument is never ambiguous.
    SqliteStatement& BindDouble(int index, double value);
    SqliteStatement& BindBlob(int index, std::string_view bytes);

    // Steps once: true while a row is there to read.
    bool Step();
    // Steps to the end; false when the statement failed (the error is on the connection).
    bool Run();
    void Reset();

    int64_t Int(int column) const;
    double Double(int column) const;
    bool IsNull(int column) const;
    // The column's bytes as stored: text written by others may be any bytes.
    std::string Text(int column) const;
    // The column's bytes without a copy, valid until the next Step or Reset.
    std::string_view Bytes(int column) const;

private:
    SqliteDb& db_;
    sqlite3_stmt* stmt_ = nullptr;
    bool failed_ = false;
};

// BEGIN IMMEDIATE on construction; ROLLBACK unless Commit succeeded.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDb& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    bool Began() const { return began_; }
    bool Commit();

private:
    SqliteDb& db_;
    bool began_ = false;
    bool done_ = false;
};

}  // namespace tavrin
