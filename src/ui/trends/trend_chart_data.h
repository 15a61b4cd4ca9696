#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/reading_history.h"
#include "history/trend_types.h"

namespace tavrin {

// A sensor as a chart shows it.
struct TrendSensor {
    unsigned number = 0;
    QString label;  // "05 'Метан'"
    QString units;
    TrendThresholds thresholds;
    QColor colour;
};

// The runs of a series between its breaks, as chart points (x: ms since 1970). A line is
// drawn within a run only, so a break never shows as a line across the time it covers. Within
// a run each value is held until the next point's time (a step), as the cursor reads it. The
// last point, when no break follows it, holds up to holdUntilMs (the present, or the end of
// the range shown), but no longer than a reading is ever left unstored.
std::vector<std::vector<QPointF>> SplitAtGaps(const std::vector<TrendPoint>& points,
                                              int64_t holdUntilMs = 0);
// How long the series' last point holds, as SplitAtGaps draws it (its own time when nothing
// follows it or it is a break).
int64_t LastPointHeldUntil(const std::vector<TrendPoint>& points, int64_t holdUntilMs);

// One value axis per unit, in the order the units first come; axisOf[i] is sensor i's axis.
struct UnitAxes {
    std::vector<QString> units;
    std::vector<int> axisOf;
};
UnitAxes AssignUnitAxes(const std::vector<TrendSensor>& sensors);

// The value range an axis shows: its sensors' values and thresholds, with a margin, never
// empty.
struct ValueSpan {
    double low = 0;
    double high = 1;
};
ValueSpan AxisSpan(const std::vector<const std::vector<TrendPoint>*>& series,
                   const std::vector<double>& thresholds);

// The time axis's label format for a range: the date from two days on, the seconds when its
// ticks are less than a minute apart (else neighbouring labels would read the same).
QString TimeAxisFormat(int64_t spanMs, int tickCount);

// The range buttons' spans.
enum class TrendSpan { kHour, kEightHours, kDay, kWeek, kMonth };
int64_t SpanMs(TrendSpan span);

// The value a sensor showed at timeMs: the last point at or before it within its run (none
// in a break, before the first point or after a run's end); the series' last point holds as
// SplitAtGaps draws it.
std::optional<double> ValueAt(const std::vector<TrendPoint>& points, int64_t timeMs,
                              int64_t holdUntilMs = 0);

// A number as the measurement files write it: the reading's precision, decimal comma.
std::string DecimalCommaText(double value);

// The CSV export of what a chart shows: "Время;Датчик;Показания" then one row per point in
// time order per sensor (local time), a break as a row without a value. UTF-8 rows; the file's
// bytes come from CsvBytes (Windows-1251, CR LF).
std::vector<std::string> TrendCsvRows(const std::vector<TrendSensor>& sensors,
                                      const std::vector<std::vector<TrendPoint>>& series);

// The colours of up to eight sensors on a chart, apart on a white background.
QColor TrendColour(size_t index);

}  // namespace tavrin
