/*
 * Turns stored trend points into what a chart, its cursor and the CSV export need, without keeping
 * state. Points are expected in time order, and a gap point ends the run before it. SplitAtGaps
 * and ValueAt both take the end of the last reading from LastPointHeldUntil, so the drawn line and
 * the value under the cursor agree; a change to the holding rule belongs there. AssignUnitAxes and
 * AxisSpan settle which axis a sensor uses and what range that axis shows.
 */
#include "ui/trends/trend_chart_data.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <cmath>

#include "model/text_forms.h"
#include "recording/csv_format.h"

namespace tavrin {

int64_t LastPointHeldUntil(const std::vector<TrendPoint>& points, int64_t holdUntilMs) {
    if (points.empty()) {
        return 0;
    }
    const TrendPoint& last = points.back();
    if (last.IsGap()) {
        return last.timeMs;
    }
    // The lower bound keeps the line from running backwards: with holdUntilMs at 0 the point holds
    // only at its own time. The upper bound caps the hold at kTrendRepeatMs after the reading.
    return std::clamp(holdUntilMs, last.timeMs, last.timeMs + kTrendRepeatMs);
}

std::vector<std::vector<QPointF>> SplitAtGaps(const std::vector<TrendPoint>& points,
                                              int64_t holdUntilMs) {
    std::vector<std::vector<QPointF>> runs;
    // True while the latest run can still grow. A run is created only when a reading needs it, so
    // leading or repeated gaps make no empty runs.
    bool open = false;
    for (const TrendPoint& point : points) {
        if (point.IsGap()) {
            open = false;
            continue;
        }
        if (!open) {
            runs.emplace_back();
            open = true;
        }
        std::vector<QPointF>& run = runs.back();
        const double x = static_cast<double>(point.timeMs);
        // A stored reading holds until the next one (the readings between stayed within the
        // dead band): a slope between them would show a rise that began before it did.
        if (!run.empty() && run.back().y() != point.value) {
            // The corner of the step: readings 5 at time 0 and 7 at time 10 become (0,5), (10,5),
            // (10,7). Equal neighbours need no corner.
            run.emplace_back(x, run.back().y());
        }
        run.emplace_back(x, point.value);
    }
    const int64_t heldUntil = LastPointHeldUntil(points, holdUntilMs);
    // open is true only if the last point is a reading, so neither back() is reached on an empty
    // list. The extra point draws the last value on to where it stops holding.
    if (open && heldUntil > points.back().timeMs) {
        runs.back().emplace_back(static_cast<double>(heldUntil), points.back().value);
    }
    return runs;
}

QString TimeAxisFormat(int64_t spanMs, int tickCount) {
    constexpr int64_t kTwoDaysMs = 2LL * 24 * 60 * 60 * 1000;
    if (spanMs >= kTwoDaysMs) {
        return QStringLiteral("dd.MM HH:mm");
    }
    // Seven ticks make six steps: a five-minute range gives 50 s a tick and shows seconds, an hour
    // gives ten minutes and does not. The max avoids dividing by zero with a single tick.
    const int64_t tickMs = spanMs / std::max(tickCount - 1, 1);
    return tickMs < kMsPerMinute ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
}

UnitAxes AssignUnitAxes(const std::vector<TrendSensor>& sensors) {
    UnitAxes axes;
    for (const TrendSensor& sensor : sensors) {
        auto found = std::find(axes.units.begin(), axes.units.end(), sensor.units);
        if (found == axes.units.end()) {
            axes.units.push_back(sensor.units);
            // push_back may move the storage, so the iterator is taken again.
            found = axes.units.end() - 1;
        }
        axes.axisOf.push_back(static_cast<int>(found - axes.units.begin()));
    }
    return axes;
}

ValueSpan AxisSpan(const std::vector<const std::vector<TrendPoint>*>& series,
                   const std::vector<double>& thresholds) {
    bool any = false;
    double low = 0;
    double high = 0;
    auto take = [&](double value) {
        // A NaN or infinity would leave the axis without a usable range, so it has no say in it.
        if (!std::isfinite(value)) {
            return;
        }
        low = any ? std::min(low, value) : value;
        high = any ? std::max(high, value) : value;
        any = true;
    };
    for (const std::vector<TrendPoint>* points : series) {
        for (const TrendPoint& point : *points) {
            if (!point.IsGap()) {
                take(point.value);
            }
        }
    }
    for (double threshold : thresholds) {
        take(threshold);
    }
    if (!any) {
        // With no finite value at all the axis falls back to ValueSpan's own 0 to 1.
        return {};
    }
    // A flat line sits in the middle of a span of its own size (or of 1 at zero).
    const double margin = high > low ? (high - low) * 0.05 : std::max(std::fabs(high) * 0.1, 0.5);
    // Values from 0 to 100 give -5 to 105. A flat 50 gives 45 to 55, and a flat 2 gives 1.5 to
    // 2.5, as the margin of a flat line is never under 0.5.
    return {low - margin, high + margin};
}

int64_t SpanMs(TrendSpan span) {
    constexpr int64_t kHour = 60LL * 60 * 1000;
    switch (span) {
        case TrendSpan::kHour:
            return kHour;
        case TrendSpan::kEightHours:
            return 8 * kHour;
        case TrendSpan::kDay:
            return 24 * kHour;
        case TrendSpan::kWeek:
            return 7 * 24 * kHour;
        case TrendSpan::kMonth:
            // A month is a fixed thirty days, whatever the calendar says.
            return 30 * 24 * kHour;
    }
    return kHour;
}

std::optional<double> ValueAt(const std::vector<TrendPoint>& points, int64_t timeMs,
                              int64_t holdUntilMs) {
    // Finds the first point strictly later than timeMs, so the one before it is the point in
    // force. With points at 0 and 10, time 9 reads the first and time 10 the second. The binary
    // search relies on the points being in time order.
    auto after =
        std::upper_bound(points.begin(), points.end(), timeMs,
                         [](int64_t time, const TrendPoint& point) { return time < point.timeMs; });
    if (after == points.begin()) {
        return std::nullopt;
    }
    const TrendPoint& at = *(after - 1);
    // Past the series' last point the sensor may have gone: it holds only as long as a
    // reading is ever left unstored, and never past the present.
    if (at.IsGap() || (after == points.end() && timeMs > LastPointHeldUntil(points, holdUntilMs))) {
        return std::nullopt;
    }
    return at.value;
}

std::string DecimalCommaText(double value) {
    // The value is narrowed to float before it is formatted, so digits beyond a float's precision
    // are lost.
    std::string text(TrimBlanks(ReadingForm(static_cast<float>(value))));
    ToDecimalComma(text);
    return text;
}

std::vector<std::string> TrendCsvRows(const std::vector<TrendSensor>& sensors,
                                      const std::vector<std::vector<TrendPoint>>& series) {
    std::vector<std::string> rows = {JoinCsvCells({"Время", "Датчик", "Показания"})};
    // Stops at the shorter of the two lists, so a sensor without a series gets no rows.
    for (size_t i = 0; i < sensors.size() && i < series.size(); ++i) {
        const std::string label = sensors[i].label.toStdString();
        for (const TrendPoint& point : series[i]) {
            const std::string time = QDateTime::fromMSecsSinceEpoch(point.timeMs)
                                         .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                         .toStdString();
            rows.push_back(JoinCsvCells(
                {time, label, point.IsGap() ? std::string() : DecimalCommaText(point.value)}));
        }
    }
    return rows;
}

QColor TrendColour(size_t index) {
    static const std::array<QColor, 8> kColours = {
        QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
        QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
        QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};
    // Indexes past the palette wrap round: the ninth sensor gets the first one's colour.
    return kColours[index % kColours.size()];
}

}  // namespace tavrin
