/*
 * Draws sensor series as stepped lines over a shared time axis, with value axes shared by sensors
 * of the same unit. SetSensors lays out the axes and lines and must come before SetSeries, which
 * cuts each series into runs and pours them into the lines kept per sensor. SetTimeRange may come
 * at any point, since it touches only the time axis and the threshold lines. sensors_, series_ and
 * lines_ run in parallel: index i means the same sensor in each.
 */
#include "ui/trends/trend_chart.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>

namespace tavrin {
namespace {

QPen LinePen(const QColor& colour) {
    QPen pen(colour);
    pen.setWidth(1);  // a thin line draws fastest: eight sensors are thousands of points
    return pen;
}

QPen ThresholdPen(const QColor& colour) {
    QPen pen(colour);
    pen.setWidthF(1.0);
    pen.setStyle(Qt::DashLine);
    return pen;
}

}  // namespace

TrendChart::TrendChart() {
    legend()->setAlignment(Qt::AlignBottom);
    setMargins(QMargins(4, 4, 4, 4));
    timeAxis_ = new QDateTimeAxis(this);
    timeAxis_->setTickCount(7);
    addAxis(timeAxis_, Qt::AlignBottom);
}

// Needs lines_[sensor] to exist with its axis set. The caller stores the new line in runs only
// after this returns, because an empty runs is what marks the sensor's first line.
QLineSeries* TrendChart::AddLine(size_t sensor, const QPen& pen) {
    auto* line = new QLineSeries(this);
    line->setPen(pen);
    addSeries(line);
    // A series can be attached only to axes of the chart it already belongs to, so addSeries comes
    // first.
    line->attachAxis(timeAxis_);
    line->attachAxis(valueAxes_[static_cast<size_t>(lines_[sensor].axis)]);
    // Only a sensor's first line stands for it in the legend.
    if (!lines_[sensor].runs.empty() || pen.style() != Qt::SolidLine) {
        for (QLegendMarker* marker : legend()->markers(line)) {
            marker->setVisible(false);
        }
    }
    return line;
}

void TrendChart::SetSensors(std::vector<TrendSensor> sensors) {
    // Removing the series also deletes them, so the pointers in lines_ are dead until lines_ is
    // cleared below.
    removeAllSeries();
    for (QValueAxis* axis : valueAxes_) {
        removeAxis(axis);
        // removeAxis hands the axis back to the caller, so it is deleted here.
        delete axis;
    }
    valueAxes_.clear();
    lines_.clear();
    // One empty series per sensor, so that indexing by sensor holds before the first read arrives.
    series_.assign(sensors.size(), {});
    sensors_ = std::move(sensors);

    const UnitAxes units = AssignUnitAxes(sensors_);
    for (size_t i = 0; i < units.units.size(); ++i) {
        auto* axis = new QValueAxis(this);
        axis->setTitleText(units.units[i]);
        axis->setLabelFormat(QStringLiteral("%.4g"));
        // Axis 0 goes left, 1 right, 2 left again.
        addAxis(axis, i % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
        valueAxes_.push_back(axis);
    }
    for (size_t i = 0; i < sensors_.size(); ++i) {
        const TrendSensor& sensor = sensors_[i];
        // Stored before the first AddLine, which looks up the sensor's axis here.
        lines_.push_back({{}, {}, units.axisOf[i]});
        QLineSeries* first = AddLine(i, LinePen(sensor.colour));
        first->setName(sensor.label);
        lines_[i].runs.push_back(first);
        for (const std::optional<double>& threshold :
             {sensor.thresholds.threshold1, sensor.thresholds.threshold2}) {
            if (threshold) {
                QLineSeries* line = AddLine(i, ThresholdPen(sensor.colour));
                // The value travels with the line, as PlaceThresholds rebuilds both end points at
                // each change of range.
                line->setProperty("threshold", *threshold);
                lines_[i].thresholds.push_back(line);
            }
        }
    }
    PlaceThresholds();
    FitValueAxes();
}

void TrendChart::SetTimeRange(int64_t fromMs, int64_t toMs) {
    fromMs_ = fromMs;
    // At least 1 ms wide, so code dividing by the span never meets zero: 5000 to 5000 becomes 5000
    // to 5001.
    toMs_ = std::max(toMs, fromMs + 1);
    timeAxis_->setFormat(TimeAxisFormat(toMs_ - fromMs_, timeAxis_->tickCount()));
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(fromMs_),
                        QDateTime::fromMSecsSinceEpoch(toMs_));
    // Threshold lines reach only from edge to edge of the range, so they are stretched again when
    // it moves.
    PlaceThresholds();
}

void TrendChart::SetSeries(std::vector<std::vector<TrendPoint>> series, int64_t holdUntilMs) {
    // Sensors without a series get an empty one and surplus series are dropped, which keeps the
    // indexes in step.
    series.resize(sensors_.size());
    series_ = std::move(series);
    holdUntilMs_ = holdUntilMs;
    // The axes first: a range set after the points would lay every line out again.
    FitValueAxes();
    for (size_t i = 0; i < sensors_.size(); ++i) {
        std::vector<std::vector<QPointF>> runs = SplitAtGaps(series_[i], holdUntilMs_);
        Line& line = lines_[i];
        // Lines are added but not taken away: after a read with five runs, one with two clears the
        // other three and keeps them for later.
        while (line.runs.size() < runs.size()) {
            line.runs.push_back(AddLine(i, LinePen(sensors_[i].colour)));
        }
        for (size_t r = 0; r < line.runs.size(); ++r) {
            QLineSeries* run = line.runs[r];
            if (r < runs.size()) {
                // A lone reading between two breaks has no line to show it: its point does.
                if (run->pointsVisible() != (runs[r].size() == 1)) {
                    run->setPointsVisible(runs[r].size() == 1);
                }
                run->replace(QList<QPointF>(runs[r].begin(), runs[r].end()));
            } else if (run->count() > 0) {
                run->clear();
            }
        }
    }
}

void TrendChart::PlaceThresholds() {
    for (Line& line : lines_) {
        for (QLineSeries* threshold : line.thresholds) {
            const double value = threshold->property("threshold").toDouble();
            threshold->replace({QPointF(static_cast<double>(fromMs_), value),
                                QPointF(static_cast<double>(toMs_), value)});
        }
    }
}

void TrendChart::FitValueAxes() {
    for (size_t a = 0; a < valueAxes_.size(); ++a) {
        std::vector<const std::vector<TrendPoint>*> series;
        std::vector<double> thresholds;
        for (size_t i = 0; i < sensors_.size(); ++i) {
            if (lines_[i].axis != static_cast<int>(a)) {
                continue;
            }
            series.push_back(&series_[i]);
            // Thresholds count towards the range, so their dashed lines stay in view even when the
            // readings are far from them.
            for (const std::optional<double>& threshold :
                 {sensors_[i].thresholds.threshold1, sensors_[i].thresholds.threshold2}) {
                if (threshold) {
                    thresholds.push_back(*threshold);
                }
            }
        }
        const ValueSpan span = AxisSpan(series, thresholds);
        valueAxes_[a]->setRange(span.low, span.high);
        // Round ticks (0, 20, 40 …) read at a glance; the range only grows to reach them.
        valueAxes_[a]->applyNiceNumbers();
    }
}

QValueAxis* TrendChart::AxisOf(size_t sensor) const {
    return valueAxes_[static_cast<size_t>(lines_[sensor].axis)];
}

std::vector<QLineSeries*> TrendChart::Runs(size_t sensor) const {
    std::vector<QLineSeries*> runs;
    for (QLineSeries* run : lines_[sensor].runs) {
        // Lines left over from a read with more runs are empty and are passed over.
        if (run->count() > 0) {
            runs.push_back(run);
        }
    }
    return runs;
}

std::vector<QLineSeries*> TrendChart::ThresholdLines(size_t sensor) const {
    return lines_[sensor].thresholds;
}

}  // namespace tavrin
