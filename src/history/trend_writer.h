#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "history/sqlite_db.h"
#include "history/trend_blocks.h"
#include "history/trend_types.h"

namespace tavrin {

// The writes of the trend tables, on the journal writer's connection and inside its
// transaction; one thread only. Each sensor's open hour is held decoded: a batch adds to it
// and its blocks are written again whole, so at most the batch a crash interrupts is lost.
class TrendWriter {
public:
    explicit TrendWriter(SqliteDb& db) : db_(db) {}
    ~TrendWriter();
    TrendWriter(const TrendWriter&) = delete;
    TrendWriter& operator=(const TrendWriter&) = delete;

    // False when a statement failed (the error is on the connection).
    bool Write(const TrendBatch& batch);
    // Removes readings and minutes before cutoffMs; the blocks removed or cut, or -1 on
    // failure. Runs in the caller's transaction.
    int64_t PruneBefore(int64_t cutoffMs);
    // The transaction was rolled back: what is held may be ahead of the file.
    void Forget();

private:
    using BlockId = std::pair<int64_t, int64_t>;  // packed sensor, hour
    template <typename Block>
    struct Held {
        Block block;
        bool dirty = false;
    };

    bool WriteOwn(const TrendReading& reading);
    // A journal reading goes in only before the station's own first reading of its sensor and
    // only once; its minute is added to when it went in.
    bool WriteBackfill(const TrendReading& reading, std::map<BlockId, MinuteAggregate>& minutes);
    // The time of the station's own first reading of the sensor (INT64_MAX when none).
    std::optional<int64_t> FirstOwn(SensorKey sensor);
    Held<ReadingBlock>* Readings(SensorKey sensor, int64_t hour);
    Held<MinuteBlock>* Minutes(SensorKey sensor, int64_t hour);
    // Loads a block's bytes; empty when there is none, none on failure.
    std::optional<std::string> Load(const char* table, std::unique_ptr<SqliteStatement>& statement,
                                    int64_t key);
    // Writes the changed blocks, then lets go of all but each sensor's latest hour.
    bool Store();
    bool StoreBlock(bool readings, int64_t key, const std::string& data);
    template <typename Block>
    static void KeepLatest(std::map<BlockId, Held<Block>>& held);
    int64_t PruneTable(bool readings, int64_t cutoffMs);
    SqliteStatement& Prepared(std::unique_ptr<SqliteStatement>& statement, std::string_view sql);

    SqliteDb& db_;
    std::map<int64_t, int64_t> firstOwn_;  // by packed sensor key, as far as it was asked
    std::map<BlockId, Held<ReadingBlock>> readings_;
    std::map<BlockId, Held<MinuteBlock>> minutes_;
    std::unique_ptr<SqliteStatement> loadReadings_;
    std::unique_ptr<SqliteStatement> loadMinutes_;
    std::unique_ptr<SqliteStatement> storeReadings_;
    std::unique_ptr<SqliteStatement> storeMinutes_;
    std::unique_ptr<SqliteStatement> firstOwnQuery_;
};

}  // namespace tavrin
