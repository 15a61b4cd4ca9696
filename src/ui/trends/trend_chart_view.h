#pragma once

#include <QChartView>
#include <cstdint>

class QGraphicsLineItem;
class QLabel;

namespace tavrin {

class TrendChart;

// The chart's view: the wheel zooms the time axis about the cursor, a rubber band across the
// plot zooms to it, dragging with the middle button (or the left with Ctrl) pans, and a
// cursor line follows the mouse with the time and every sensor's value there. Each zoom or
// pan says the new range, so the window reads it again at the chart's width.
class TrendChartView : public QChartView {
    Q_OBJECT
public:
    // One wheel step shows this share of the range.
    static constexpr double kWheelZoom = 0.8;
    // The shortest range zoom goes to.
    static constexpr int64_t kMinSpanMs = 10000;
    // The columns a chart not laid out yet is read for.
    static constexpr int kUnlaidColumns = 1000;

    TrendChartView(TrendChart* chart, QWidget* parent = nullptr);

    TrendChart* Chart() const { return chart_; }
    // The plot's width in pixels: the columns a series is read for.
    int PlotColumns() const;
    // The time at a position of the view, and back.
    int64_t TimeAt(double viewX) const;
    double XOf(int64_t timeMs) const;
    // Zooms about a time by a factor of the current span (below 1 zooms in).
    void ZoomAbout(int64_t centreMs, double factor);
    // Moves the cursor to a position of the view (as the mouse does).
    void ShowCursorAt(const QPoint& at);
    QLabel* CursorLabel() const { return cursorLabel_; }
    QString CursorText() const;
    void HideCursor();

signals:
    // The visible range after a zoom or pan by the operator.
    void RangeChanged(qint64 fromMs, qint64 toMs);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetRange(int64_t fromMs, int64_t toMs);

    TrendChart* chart_;
    QGraphicsLineItem* cursorLine_ = nullptr;
    QLabel* cursorLabel_ = nullptr;
    int64_t cursorMs_ = 0;
    bool panning_ = false;
    QPoint panFrom_;
    int64_t panFromMs_ = 0;
    int64_t panToMs_ = 0;
};

}  // namespace tavrin
