#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "history/sqlite_db.h"
#include "history/trend_types.h"

namespace tavrin {

// The writes of the trend tables, on the journal writer's connection and inside its
// transaction; one thread only.
class TrendWriter {
public:
    explicit TrendWriter(SqliteDb& db) : db_(db) {}
    ~TrendWriter();
    TrendWriter(const TrendWriter&) = delete;
    TrendWriter& operator=(const TrendWriter&) = delete;

    // False when a statement failed (the error is on the connection).
    bool Write(const TrendBatch& batch);
    // Removes readings and minutes before cutoffMs; the rows removed, or -1 on failure. Runs in
    // the caller's transaction.
    int64_t PruneBefore(int64_t cutoffMs);

private:
    bool WriteOwn(const TrendReading& reading);
    // A journal reading goes in only before the station's own first reading of its sensor and
    // only once; its minute is added to when it went in.
    bool WriteBackfill(const TrendReading& reading,
                       std::map<std::pair<int64_t, int64_t>, MinuteAggregate>& minutes);
    bool AddMinute(const MinuteAggregate& minute);
    // The time of the station's own first reading of the sensor (INT64_MAX when none).
    int64_t FirstOwn(int64_t sensor);
    SqliteStatement& Prepared(std::unique_ptr<SqliteStatement>& statement, const char* sql);

    SqliteDb& db_;
    std::map<int64_t, int64_t> firstOwn_;  // by packed sensor key, as far as it was asked
    std::unique_ptr<SqliteStatement> insertOwn_;
    std::unique_ptr<SqliteStatement> insertJournal_;
    std::unique_ptr<SqliteStatement> firstOwnQuery_;
    std::unique_ptr<SqliteStatement> insertMinute_;
    std::unique_ptr<SqliteStatement> readMinute_;
    std::unique_ptr<SqliteStatement> updateMinute_;
};

}  // namespace tavrin
