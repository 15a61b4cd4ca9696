#include "history/trend_writer.h"

#include <limits>
#include <vector>

namespace tavrin {
namespace {

constexpr int64_t kNone = std::numeric_limits<int64_t>::max();

}  // namespace

TrendWriter::~TrendWriter() = default;

SqliteStatement& TrendWriter::Prepared(std::unique_ptr<SqliteStatement>& statement,
                                       const char* sql) {
    if (!statement) {
        statement = std::make_unique<SqliteStatement>(db_, sql);
    }
    statement->Reset();
    return *statement;
}

bool TrendWriter::Write(const TrendBatch& batch) {
    std::map<std::pair<int64_t, int64_t>, MinuteAggregate> journalMinutes;
    for (const TrendReading& reading : batch.readings) {
        const bool ok = batch.backfill ? WriteBackfill(reading, journalMinutes) : WriteOwn(reading);
        if (!ok) {
            return false;
        }
    }
    for (const MinuteAggregate& minute : batch.minutes) {
        if (!AddMinute(minute)) {
            return false;
        }
    }
    for (const auto& [key, minute] : journalMinutes) {
        if (!AddMinute(minute)) {
            return false;
        }
    }
    return true;
}

bool TrendWriter::WriteOwn(const TrendReading& reading) {
    // A later reading of the same millisecond (a gap mark right after a refresh) replaces it.
    SqliteStatement& insert = Prepared(
        insertOwn_,
        "INSERT OR REPLACE INTO readings (sensor, time, value, state) VALUES (?, ?, ?, ?)");
    const int64_t sensor = reading.sensor.Packed();
    insert.Bind(1, sensor).Bind(2, reading.timeMs).Bind(4, static_cast<int64_t>(reading.state));
    if (reading.value) {
        insert.BindDouble(3, *reading.value);
    } else {
        insert.BindNull(3);
    }
    if (!insert.Run()) {
        return false;
    }
    auto known = firstOwn_.find(sensor);
    if (known != firstOwn_.end() && reading.timeMs < known->second) {
        known->second = reading.timeMs;
    }
    return true;
}

bool TrendWriter::WriteBackfill(const TrendReading& reading,
                                std::map<std::pair<int64_t, int64_t>, MinuteAggregate>& minutes) {
    const int64_t sensor = reading.sensor.Packed();
    if (!reading.value || reading.timeMs >= FirstOwn(sensor)) {
        return true;
    }
    SqliteStatement& insert =
        Prepared(insertJournal_,
                 "INSERT OR IGNORE INTO readings (sensor, time, value, state) VALUES (?, ?, ?, ?)");
    insert.Bind(1, sensor).Bind(2, reading.timeMs).BindDouble(3, *reading.value);
    insert.Bind(4, static_cast<int64_t>(TrendState::kFromJournal));
    if (!insert.Run()) {
        return false;
    }
    if (db_.Changes() > 0) {
        const int64_t minute = MinuteOf(reading.timeMs);
        MinuteAggregate& aggregate = minutes[{sensor, minute}];
        aggregate.sensor = reading.sensor;
        aggregate.minute = minute;
        aggregate.Add(*reading.value);
    }
    return true;
}

int64_t TrendWriter::FirstOwn(int64_t sensor) {
    auto known = firstOwn_.find(sensor);
    if (known != firstOwn_.end()) {
        return known->second;
    }
    SqliteStatement& query =
        Prepared(firstOwnQuery_,
                 "SELECT time FROM readings WHERE sensor = ? AND state <> ? ORDER BY time LIMIT 1");
    query.Bind(1, sensor).Bind(2, static_cast<int64_t>(TrendState::kFromJournal));
    const int64_t first = query.Step() ? query.Int(0) : kNone;
    query.Reset();
    firstOwn_[sensor] = first;
    return first;
}

bool TrendWriter::AddMinute(const MinuteAggregate& minute) {
    MinuteAggregate merged = minute;
    SqliteStatement& read =
        Prepared(readMinute_,
                 "SELECT low, coalesce(high, low), coalesce(mean, low), count, gaps FROM minutes "
                 "WHERE sensor = ? AND minute = ?");
    read.Bind(1, minute.sensor.Packed()).Bind(2, minute.minute);
    const bool exists = read.Step();
    if (exists) {
        MinuteAggregate stored;
        stored.count = static_cast<uint32_t>(read.Int(3));
        stored.gaps = static_cast<uint32_t>(read.Int(4));
        if (stored.count > 0) {
            stored.low = read.Double(0);
            stored.high = read.Double(1);
            stored.sum = read.Double(2) * stored.count;
        }
        merged.Merge(stored);
    }
    read.Reset();
    SqliteStatement& write = Prepared(
        exists ? updateMinute_ : insertMinute_,
        exists ? "UPDATE minutes SET low = ?3, high = ?4, mean = ?5, count = ?6, gaps = ?7 WHERE "
                 "sensor = ?1 AND minute = ?2"
               : "INSERT INTO minutes (sensor, minute, low, high, mean, count, gaps) VALUES (?, ?, "
                 "?, ?, ?, ?, ?)");
    write.Bind(1, minute.sensor.Packed()).Bind(2, minute.minute);
    write.Bind(6, static_cast<int64_t>(merged.count)).Bind(7, static_cast<int64_t>(merged.gaps));
    if (merged.count == 0) {
        write.BindNull(3).BindNull(4).BindNull(5);
    } else {
        const double mean = merged.Mean();
        write.BindDouble(3, merged.low);
        // Equal to low is left NULL: most minutes of a steady sensor hold one value.
        if (merged.high == merged.low) {
            write.BindNull(4);
        } else {
            write.BindDouble(4, merged.high);
        }
        if (mean == merged.low) {
            write.BindNull(5);
        } else {
            write.BindDouble(5, mean);
        }
    }
    return write.Run();
}

int64_t TrendWriter::PruneBefore(int64_t cutoffMs) {
    // Both tables lead with the sensor: step from sensor to sensor by the key and delete each
    // one's old range, rather than scan every row for its time.
    int64_t removed = 0;
    for (const char* table : {"readings", "minutes"}) {
        const bool readings = table[0] == 'r';
        const int64_t cutoff = readings ? cutoffMs : MinuteOf(cutoffMs);
        std::vector<int64_t> sensors;
        SqliteStatement next(db_, std::string("SELECT sensor FROM ") + table +
                                      " WHERE sensor > ? ORDER BY sensor LIMIT 1");
        int64_t after = std::numeric_limits<int64_t>::min();
        for (;;) {
            next.Reset();
            next.Bind(1, after);
            if (!next.Step()) {
                break;
            }
            after = next.Int(0);
            sensors.push_back(after);
        }
        if (next.Failed()) {
            return -1;
        }
        SqliteStatement prune(db_, std::string("DELETE FROM ") + table + " WHERE sensor = ? AND " +
                                       (readings ? "time" : "minute") + " < ?");
        for (int64_t sensor : sensors) {
            prune.Reset();
            prune.Bind(1, sensor).Bind(2, cutoff);
            if (!prune.Run()) {
                return -1;
            }
            removed += db_.Changes();
        }
    }
    firstOwn_.clear();  // the first readings may be gone
    return removed;
}

}  // namespace tavrin
