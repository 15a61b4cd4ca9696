#include "history/trend_reader.h"

#include "history/trend_decimation.h"

namespace tavrin {
namespace {

TrendPoint Gap(int64_t timeMs) {
    return {timeMs, 0, TrendPoint::Kind::kGap};
}

}  // namespace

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
        error_ = db_->LastError();
        db_.reset();  // a file replaced meanwhile is opened afresh next time
        return std::nullopt;
    }
    series.points = DecimateMinMax(points, fromMs, toMs, columns);
    return series;
}

bool TrendReader::ReadReadings(SensorKey sensor, int64_t fromMs, int64_t toMs,
                               std::vector<TrendPoint>& points) {
    SqliteStatement query(*db_,
                          "SELECT time, value FROM readings WHERE sensor = ? AND time BETWEEN ? "
                          "AND ? ORDER BY time");
    query.Bind(1, sensor.Packed()).Bind(2, fromMs).Bind(3, toMs);
    int64_t last = 0;
    bool any = false;
    while (query.Step()) {
        const int64_t time = query.Int(0);
        if (any && time - last > kSilenceMs && !points.back().IsGap()) {
            points.push_back(Gap(last + 1));
        }
        if (query.IsNull(1)) {
            if (points.empty() || !points.back().IsGap()) {
                points.push_back(Gap(time));
            }
        } else {
            points.push_back({time, query.Double(1), TrendPoint::Kind::kPoint});
        }
        last = time;
        any = true;
    }
    return !query.Failed();
}

bool TrendReader::ReadMinutes(SensorKey sensor, int64_t fromMs, int64_t toMs,
                              std::vector<TrendPoint>& points) {
    SqliteStatement query(*db_,
                          "SELECT minute, low, coalesce(high, low), count, gaps FROM minutes "
                          "WHERE sensor = ? AND minute BETWEEN ? AND ? ORDER BY minute");
    query.Bind(1, sensor.Packed()).Bind(2, MinuteOf(fromMs)).Bind(3, MinuteOf(toMs));
    int64_t lastMinute = 0;
    bool any = false;
    while (query.Step()) {
        const int64_t minute = query.Int(0);
        const int64_t start = minute * kMsPerMinute;
        // A minute with no row between two that have one: the station did not see the sensor.
        if (any && (minute - lastMinute) * kMsPerMinute > kSilenceMs && !points.back().IsGap()) {
            points.push_back(Gap(lastMinute * kMsPerMinute + kMsPerMinute - 1));
        }
        if (query.Int(3) > 0) {
            // Which of the two came first is not kept: at a minute a column, it cannot show.
            const double low = query.Double(1);
            const double high = query.Double(2);
            points.push_back({start, low, TrendPoint::Kind::kPoint});
            if (high != low) {
                points.push_back({start + kMsPerMinute / 2, high, TrendPoint::Kind::kPoint});
            }
        }
        if (query.Int(4) > 0 && (points.empty() || !points.back().IsGap())) {
            points.push_back(Gap(start + kMsPerMinute - 1));
        }
        lastMinute = minute;
        any = true;
    }
    return !query.Failed();
}

}  // namespace tavrin
