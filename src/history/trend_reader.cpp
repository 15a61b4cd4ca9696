/*
 * Answers range queries on the stored trend blocks over one read-only connection, opened at the
 * first call and kept. Series picks readings or minute aggregates by the time a column spans,
 * turns them into points with gaps where the data breaks, and thins them with DecimateMinMax. The
 * other queries return the stored records or the sensors that have them. A failed query keeps its
 * error and drops the connection, so the next call opens a new one.
 */
#include "history/trend_reader.h"

#include <algorithm>

#include "history/trend_blocks.h"
#include "history/trend_decimation.h"

namespace tavrin {
namespace {

TrendPoint Gap(int64_t timeMs) {
    return {timeMs, 0, TrendPoint::Kind::kGap};
}

// Steps through the sensor's blocks of the hours [fromHour, toHour] in one table.
template <typename Block, typename Decode, typename Take>
bool EachBlock(SqliteDb& db, const char* sql, SensorKey sensor, int64_t fromHour, int64_t toHour,
               Decode&& decode, Take&& take) {
    SqliteStatement query(db, sql);
    // The sensor is the high half of the key, so a BETWEEN over two hours of one sensor meets no
    // other sensor's rows. Both end hours are included.
    query.Bind(1, BlockKey(sensor, fromHour)).Bind(2, BlockKey(sensor, toHour));
    // One Block serves all rows because the decoders clear it first. Bytes is valid only until the
    // next Step, so each row is decoded before moving on.
    Block block;
    while (query.Step()) {
        // A block that cannot be read is left out; the line breaks there as for an unseen hour.
        if (decode(query.Bytes(1), sensor, HourOfBlock(query.Int(0)), block)) {
            take(block);
        }
    }
    return !query.Failed();
}

}  // namespace

// Minutes serve once a column spans at least one of them: 24 hours over 1440 columns is 60000 ms
// each and uses minutes, over 1441 it is 59958 ms and uses readings.
bool TrendReader::UsesMinutes(int64_t fromMs, int64_t toMs, int columns) {
    return columns > 0 && (toMs - fromMs) / columns >= kMsPerMinute;
}

bool TrendReader::EnsureOpen() {
    if (db_) {
        return true;
    }
    db_ = SqliteDb::Open(file_, true, error_);
    return db_.has_value();
}

// Needs an open db_. The error is copied first because it lives in the connection that reset
// destroys.
void TrendReader::Failed() {
    error_ = db_->LastError();
    db_.reset();
}

template <typename Take>
bool TrendReader::EachReading(SensorKey sensor, int64_t fromMs, int64_t toMs, Take&& take) {
    return EachBlock<ReadingBlock>(
        *db_, "SELECT id, data FROM reading_blocks WHERE id BETWEEN ? AND ? ORDER BY id", sensor,
        HourOf(fromMs), HourOf(toMs), DecodeReadings, [&](const ReadingBlock& block) {
            for (const TrendReading& reading : block.readings) {
                // Blocks hold whole hours, so the first and last may reach outside the range; both
                // of its ends count as inside.
                if (reading.timeMs >= fromMs && reading.timeMs <= toMs) {
                    take(reading);
                }
            }
        });
}

template <typename Take>
bool TrendReader::EachMinute(SensorKey sensor, int64_t fromMs, int64_t toMs, Take&& take) {
    const int64_t fromMinute = MinuteOf(fromMs);
    const int64_t toMinute = MinuteOf(toMs);
    return EachBlock<MinuteBlock>(
        *db_, "SELECT id, data FROM minute_blocks WHERE id BETWEEN ? AND ? ORDER BY id", sensor,
        HourOf(fromMs), HourOf(toMs), DecodeMinutes, [&](const MinuteBlock& block) {
            for (const MinuteAggregate& minute : block.minutes) {
                // Compared by minute number, so a minute that the range cuts through is taken
                // whole.
                if (minute.minute >= fromMinute && minute.minute <= toMinute) {
                    take(minute);
                }
            }
        });
}

// A range with nothing stored gives a series without points; nullopt means the database could not
// be opened or read.
std::optional<TrendSeries> TrendReader::Series(SensorKey sensor, int64_t fromMs, int64_t toMs,
                                               int columns) {
    if (!EnsureOpen()) {
        return std::nullopt;
    }
    TrendSeries series;
    series.fromMinutes = UsesMinutes(fromMs, toMs, columns);
    std::vector<TrendPoint> points;
    const bool read = series.fromMinutes ? ReadMinutes(sensor, fromMs, toMs, points)
                                         : ReadReadings(sensor, fromMs, toMs, points);
    if (!read) {
        Failed();
        return std::nullopt;
    }
    series.points = DecimateMinMax(points, fromMs, toMs, columns);
    return series;
}

std::optional<std::vector<TrendReading>> TrendReader::StoredReadings(SensorKey sensor,
                                                                     int64_t fromMs, int64_t toMs) {
    std::vector<TrendReading> readings;
    if (!EnsureOpen()) {
        return std::nullopt;
    }
    if (!EachReading(sensor, fromMs, toMs,
                     [&](const TrendReading& reading) { readings.push_back(reading); })) {
        Failed();
        return std::nullopt;
    }
    return readings;
}

std::optional<std::vector<MinuteAggregate>> TrendReader::StoredMinutes(SensorKey sensor,
                                                                       int64_t fromMs,
                                                                       int64_t toMs) {
    std::vector<MinuteAggregate> minutes;
    if (!EnsureOpen()) {
        return std::nullopt;
    }
    if (!EachMinute(sensor, fromMs, toMs,
                    [&](const MinuteAggregate& minute) { minutes.push_back(minute); })) {
        Failed();
        return std::nullopt;
    }
    return minutes;
}

std::optional<std::vector<SensorKey>> TrendReader::StoredSensors() {
    if (!EnsureOpen()) {
        return std::nullopt;
    }
    std::vector<int64_t> packed;
    for (const char* table : {"reading_blocks", "minute_blocks"}) {
        // From sensor to sensor by the key, not through every block.
        SqliteStatement next(
            *db_, std::string("SELECT id FROM ") + table + " WHERE id >= ? ORDER BY id LIMIT 1");
        int64_t from = 0;
        // Each turn seeks the first key at or after from: if it belongs to packed sensor 5, the
        // next seek starts at 6 << 32, past all of that sensor's hours.
        for (;;) {
            // SQLite takes new bindings only once a stepped statement has been reset.
            next.Reset();
            next.Bind(1, from);
            if (!next.Step()) {
                break;
            }
            packed.push_back(SensorOfBlock(next.Int(0)));
            from = (packed.back() + 1) << 32;
        }
        if (next.Failed()) {
            Failed();
            return std::nullopt;
        }
    }
    // A sensor with rows in both tables was found twice, and unique drops only neighbouring
    // duplicates.
    std::sort(packed.begin(), packed.end());
    packed.erase(std::unique(packed.begin(), packed.end()), packed.end());
    std::vector<SensorKey> sensors;
    for (int64_t key : packed) {
        sensors.push_back(SensorKey::FromPacked(key));
    }
    return sensors;
}

bool TrendReader::ReadReadings(SensorKey sensor, int64_t fromMs, int64_t toMs,
                               std::vector<TrendPoint>& points) {
    int64_t last = 0;
    bool any = false;
    return EachReading(sensor, fromMs, toMs, [&](const TrendReading& reading) {
        const int64_t time = reading.timeMs;
        if (any && time - last > kSilenceMs && !points.back().IsGap()) {
            // One millisecond after the last reading, so the line ends there and not just before
            // the next one: after a reading at 5000 the gap is at 5001.
            points.push_back(Gap(last + 1));
        }
        if (!reading.value) {
            if (points.empty() || !points.back().IsGap()) {
                points.push_back(Gap(time));
            }
        } else {
            points.push_back({time, *reading.value, TrendPoint::Kind::kPoint});
        }
        // Readings without a value count too, so silence is measured from the last reading of
        // either kind.
        last = time;
        any = true;
    });
}

bool TrendReader::ReadMinutes(SensorKey sensor, int64_t fromMs, int64_t toMs,
                              std::vector<TrendPoint>& points) {
    int64_t lastMinute = 0;
    bool any = false;
    return EachMinute(sensor, fromMs, toMs, [&](const MinuteAggregate& aggregate) {
        const int64_t minute = aggregate.minute;
        const int64_t start = minute * kMsPerMinute;
        // A minute with nothing stored between two that have: the station did not see the sensor.
        if (any && (minute - lastMinute) * kMsPerMinute > kSilenceMs && !points.back().IsGap()) {
            // The last millisecond of the earlier minute, behind its values: minute 10 has its low
            // at 600000, its high at 630000 and this gap at 659999.
            points.push_back(Gap(lastMinute * kMsPerMinute + kMsPerMinute - 1));
        }
        if (aggregate.count > 0) {
            // Which of the two came first is not kept: at a minute a column, it cannot show.
            points.push_back({start, aggregate.low, TrendPoint::Kind::kPoint});
            if (aggregate.high != aggregate.low) {
                points.push_back(
                    {start + kMsPerMinute / 2, aggregate.high, TrendPoint::Kind::kPoint});
            }
        }
        // The aggregate does not tell where in the minute the gap fell, so it goes after the
        // minute's values, which keeps the points in time order for DecimateMinMax.
        if (aggregate.gaps > 0 && (points.empty() || !points.back().IsGap())) {
            points.push_back(Gap(start + kMsPerMinute - 1));
        }
        lastMinute = minute;
        any = true;
    });
}

}  // namespace tavrin
