#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "history/sqlite_db.h"
#include "history/trend_types.h"

namespace tavrin {

// A sensor's series for a chart: at most about two points per pixel column, in time order,
// with breaks where the sensor had no value or the station did not watch it.
struct TrendSeries {
    std::vector<TrendPoint> points;
    bool fromMinutes = false;  // read from the minute aggregates rather than the readings
};

// Reads trend series on its own read-only connection (one reader per thread); never waits for
// the writer (the file is in WAL mode).
class TrendReader {
public:
    // Readings are stored at least once a minute: a longer silence is a break in the line
    // (a station that ended without its gap marks, a run that stopped).
    static constexpr int64_t kSilenceMs = 150000;

    explicit TrendReader(std::filesystem::path file) : file_(std::move(file)) {}

    // The sensor's series over [fromMs, toMs] for `columns` pixel columns. Ranges where a
    // column spans a minute or more are read from the minute aggregates (their lows and highs
    // keep every peak); shorter ones from the stored readings. None when the file cannot be
    // read (LastError says why).
    std::optional<TrendSeries> Series(SensorKey sensor, int64_t fromMs, int64_t toMs, int columns);

    // What the store keeps of the sensor over [fromMs, toMs]: its readings, and its minute
    // aggregates of the minutes that start in the range. None when the file cannot be read.
    std::optional<std::vector<TrendReading>> StoredReadings(SensorKey sensor, int64_t fromMs,
                                                            int64_t toMs);
    std::optional<std::vector<MinuteAggregate>> StoredMinutes(SensorKey sensor, int64_t fromMs,
                                                              int64_t toMs);
    // The sensors with anything stored, in key order.
    std::optional<std::vector<SensorKey>> StoredSensors();

    // Whether a range of this many columns is read from the minute aggregates.
    static bool UsesMinutes(int64_t fromMs, int64_t toMs, int columns);

    const SqliteError& LastError() const { return error_; }

private:
    bool EnsureOpen();
    bool ReadReadings(SensorKey sensor, int64_t fromMs, int64_t toMs,
                      std::vector<TrendPoint>& points);
    bool ReadMinutes(SensorKey sensor, int64_t fromMs, int64_t toMs,
                     std::vector<TrendPoint>& points);
    // Calls take(reading) for each stored reading in [fromMs, toMs], in time order.
    template <typename Take>
    bool EachReading(SensorKey sensor, int64_t fromMs, int64_t toMs, Take&& take);
    template <typename Take>
    bool EachMinute(SensorKey sensor, int64_t fromMs, int64_t toMs, Take&& take);
    // A failed read: its error kept, the connection dropped (a file replaced meanwhile is
    // opened afresh next time).
    void Failed();

    std::filesystem::path file_;
    std::optional<SqliteDb> db_;
    SqliteError error_;
};

}  // namespace tavrin
