/*
 * Lets the operator zoom and pan the time range with the mouse and read values under a cursor
 * line. Wheel, pan and rubber band end in SetRange, which moves the chart's range and then emits
 * RangeChanged; the view itself reads no new points. Positions become times through TimeAt, which
 * relies on the chart's current plot area and range. The cursor text is worked out from the series
 * the chart holds at that moment.
 */
#include "ui/trends/trend_chart_view.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLineItem>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/trends/trend_chart.h"

namespace tavrin {

TrendChartView::TrendChartView(TrendChart* chart, QWidget* parent)
    : QChartView(chart, parent), chart_(chart) {
    setRenderHint(QPainter::Antialiasing, false);
    setRubberBand(QChartView::HorizontalRubberBand);
    setMouseTracking(true);
    // A child of the chart, so the line is placed in the chart's coordinates, while the label
    // below belongs to the viewport and is placed in widget pixels.
    cursorLine_ = new QGraphicsLineItem(chart_);
    cursorLine_->setPen(QPen(QColor(0x60, 0x60, 0x60), 1, Qt::DotLine));
    cursorLine_->setZValue(100);
    cursorLine_->hide();
    cursorLabel_ = new QLabel(viewport());
    cursorLabel_->setStyleSheet(
        QStringLiteral("QLabel { background: rgba(255,255,240,230); border: 1px solid #888; "
                       "padding: 3px; }"));
    // Otherwise the label would take the mouse moves over it and the cursor would stop following.
    cursorLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    cursorLabel_->hide();
}

int TrendChartView::PlotColumns() const {
    const int width = static_cast<int>(chart_->plotArea().width());
    // Before the chart is first laid out (a window not shown yet) it has no plot width.
    return width > 1 ? width : kUnlaidColumns;
}

int64_t TrendChartView::TimeAt(double viewX) const {
    const QRectF plot = chart_->plotArea();
    // With the plot starting at 50 and 600 wide, x 350 is half way, which in a range of 0 to 60000
    // is 30000. Positions outside the plot give times outside the range.
    const double share = plot.width() > 0 ? (viewX - plot.left()) / plot.width() : 0;
    const double span = static_cast<double>(chart_->ToMs() - chart_->FromMs());
    return chart_->FromMs() + static_cast<int64_t>(std::llround(share * span));
}

double TrendChartView::XOf(int64_t timeMs) const {
    const QRectF plot = chart_->plotArea();
    const double span = static_cast<double>(chart_->ToMs() - chart_->FromMs());
    return plot.left() + plot.width() * static_cast<double>(timeMs - chart_->FromMs()) / span;
}

void TrendChartView::SetRange(int64_t fromMs, int64_t toMs) {
    chart_->SetTimeRange(fromMs, toMs);
    // The range is read back from the chart, which may have widened the one asked for.
    emit RangeChanged(chart_->FromMs(), chart_->ToMs());
}

// Keeps centreMs at the same share of the width. For a range of 0 to 100000, centre 25000 and
// factor 0.8, the span becomes 80000 and the share is 0.25, so the new range is 5000 to 85000. The
// span does not go below kMinSpanMs.
void TrendChartView::ZoomAbout(int64_t centreMs, double factor) {
    const int64_t from = chart_->FromMs();
    const int64_t to = chart_->ToMs();
    const double span =
        std::max(static_cast<double>(to - from) * factor, static_cast<double>(kMinSpanMs));
    // The time under the cursor stays under it.
    const double share = static_cast<double>(centreMs - from) / static_cast<double>(to - from);
    const auto newFrom = centreMs - static_cast<int64_t>(std::llround(share * span));
    SetRange(newFrom, newFrom + static_cast<int64_t>(std::llround(span)));
}

void TrendChartView::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 for one notch of a common wheel; a smaller delta rounds to no step and leaves
    // the range alone.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        event->accept();
        return;
    }
    // Two notches forward give a factor of 0.64, one notch back gives 1.25.
    ZoomAbout(TimeAt(event->position().x()), std::pow(kWheelZoom, steps));
    event->accept();
}

void TrendChartView::mousePressEvent(QMouseEvent* event) {
    const bool pan =
        event->button() == Qt::MiddleButton ||
        (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier) != 0);
    if (pan) {
        panning_ = true;
        panFrom_ = event->pos();
        // The range at the press is kept so that each move is measured from it; adding up shifts
        // from move to move would gather rounding errors.
        panFromMs_ = chart_->FromMs();
        panToMs_ = chart_->ToMs();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        // The base class does not see this press, so no rubber band starts during a pan.
        return;
    }
    QChartView::mousePressEvent(event);
}

void TrendChartView::mouseMoveEvent(QMouseEvent* event) {
    if (panning_) {
        const double width = std::max(1.0, chart_->plotArea().width());
        const auto shift =
            static_cast<int64_t>(std::llround((event->pos().x() - panFrom_.x()) / width *
                                              static_cast<double>(panToMs_ - panFromMs_)));
        // Dragging right shows earlier times: 100 pixels of a 500-pixel plot over 60000 ms moves
        // the range back by 12000.
        SetRange(panFromMs_ - shift, panToMs_ - shift);
    }
    // After the shift, so the cursor's time is worked out from the new range.
    ShowCursorAt(event->pos());
    QChartView::mouseMoveEvent(event);
}

void TrendChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (panning_) {
        panning_ = false;
        unsetCursor();
        event->accept();
        return;
    }
    const int64_t from = chart_->FromMs();
    const int64_t to = chart_->ToMs();
    QChartView::mouseReleaseEvent(event);
    // The rubber band (or a right click, which zooms out) changed the axis itself.
    const auto* axis = chart_->TimeAxis();
    // The base class zooms the axis without touching the range TrendChart keeps, so the two differ
    // only if it has just zoomed. A plain click therefore emits nothing.
    const int64_t newFrom = axis->min().toMSecsSinceEpoch();
    const int64_t newTo = axis->max().toMSecsSinceEpoch();
    if (newFrom != from || newTo != to) {
        // Brings the chart's own range, label format and threshold lines in step with the axis.
        // Too narrow a band is widened to the right.
        SetRange(newFrom, std::max(newTo, newFrom + kMinSpanMs));
    }
}

void TrendChartView::leaveEvent(QEvent* event) {
    HideCursor();
    QChartView::leaveEvent(event);
}

void TrendChartView::HideCursor() {
    cursorLine_->hide();
    cursorLabel_->hide();
}

QString TrendChartView::CursorText() const {
    QStringList lines = {
        QDateTime::fromMSecsSinceEpoch(cursorMs_).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))};
    for (size_t i = 0; i < chart_->Sensors().size(); ++i) {
        const TrendSensor& sensor = chart_->Sensors()[i];
        const std::optional<double> value =
            ValueAt(chart_->Series()[i], cursorMs_, chart_->HoldUntilMs());
        lines.push_back(QStringLiteral("%1: %2").arg(
            sensor.label,
            value ? QString::fromStdString(DecimalCommaText(*value)) + ' ' + sensor.units
                  : QStringLiteral("нет данных")));
    }
    return lines.join('\n');
}

void TrendChartView::ShowCursorAt(const QPoint& at) {
    const QPointF scene = mapToScene(at);
    const QRectF plot = chart_->plotArea();
    // The plot area is in the chart's coordinates, so the position goes from view to scene to
    // chart before it is compared.
    if (!plot.contains(chart_->mapFromScene(scene))) {
        HideCursor();
        return;
    }
    const double x = chart_->mapFromScene(scene).x();
    // Set before CursorText, which reads the time from here.
    cursorMs_ = TimeAt(x);
    cursorLine_->setLine(x, plot.top(), x, plot.bottom());
    cursorLine_->show();
    cursorLabel_->setText(CursorText());
    // The label takes the size of its new text first, as the placing below depends on it.
    cursorLabel_->adjustSize();
    // Beside the cursor, on the side with room, and inside the view.
    const QSize size = cursorLabel_->size();
    int left = at.x() + 12;
    if (left + size.width() > viewport()->width()) {
        // In a viewport 900 wide, a 150-wide label for x 790 would end at 952, so it goes to the
        // left side, at 628.
        left = at.x() - 12 - size.width();
    }
    // The inner max keeps the upper bound from falling below 0 when the label is taller than the
    // view; std::clamp requires ordered bounds.
    const int top = std::clamp(at.y() - size.height() / 2, 0,
                               std::max(0, viewport()->height() - size.height()));
    cursorLabel_->move(std::max(0, left), top);
    cursorLabel_->show();
}

}  // namespace tavrin
