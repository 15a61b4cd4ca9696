#pragma once

#include <QChart>
#include <cstdint>
#include <vector>

#include "ui/trends/trend_chart_data.h"

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace tavrin {

// The chart of up to eight sensors of one controller: a time axis, one value axis per unit
// (left, right, left...), each sensor's line in its colour broken where it has no value, and
// its thresholds as dashed lines in the same colour. The lines are kept between reads and
// only their points replaced, so a new range draws without building the chart again.
class TrendChart : public QChart {
    Q_OBJECT
public:
    TrendChart();

    // The sensors on the chart; their lines start empty.
    void SetSensors(std::vector<TrendSensor> sensors);
    // The visible time range.
    void SetTimeRange(int64_t fromMs, int64_t toMs);
    // Each sensor's points (in the order of the sensors); the value axes fit them.
    // holdUntilMs: how far the last readings may hold (the present, or the range's end).
    void SetSeries(std::vector<std::vector<TrendPoint>> series, int64_t holdUntilMs = 0);

    const std::vector<TrendSensor>& Sensors() const { return sensors_; }
    const std::vector<std::vector<TrendPoint>>& Series() const { return series_; }
    int64_t HoldUntilMs() const { return holdUntilMs_; }
    int64_t FromMs() const { return fromMs_; }
    int64_t ToMs() const { return toMs_; }
    QDateTimeAxis* TimeAxis() const { return timeAxis_; }
    const std::vector<QValueAxis*>& ValueAxes() const { return valueAxes_; }
    // The value axis of a sensor.
    QValueAxis* AxisOf(size_t sensor) const;
    // The lines of a sensor that hold points: one per run between its breaks.
    std::vector<QLineSeries*> Runs(size_t sensor) const;
    // The threshold lines of a sensor.
    std::vector<QLineSeries*> ThresholdLines(size_t sensor) const;

private:
    struct Line {
        std::vector<QLineSeries*> runs;  // the first one carries the legend entry
        std::vector<QLineSeries*> thresholds;
        int axis = 0;
    };

    QLineSeries* AddLine(size_t sensor, const QPen& pen);
    void PlaceThresholds();
    void FitValueAxes();

    std::vector<TrendSensor> sensors_;
    std::vector<std::vector<TrendPoint>> series_;
    int64_t holdUntilMs_ = 0;
    std::vector<Line> lines_;
    QDateTimeAxis* timeAxis_ = nullptr;
    std::vector<QValueAxis*> valueAxes_;
    int64_t fromMs_ = 0;
    int64_t toMs_ = 1;
};

}  // namespace tavrin
