/*
 * Turns the head of the alarm list into lines with fixed rectangles, paints them on a red gradient
 * and lets a left click clear the new-alarm state. Refill() takes a copy of texts and types, so
 * painting works from that copy and does not go back to the Engine. The cursor is worked out
 * separately, from the live alarm state and the sound setting, each time the pointer enters, moves
 * or clicks.
 */
#include "ui/frame/monitor_alerts_window.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include "ui/draw/gradient_rect_draw.h"
#include "ui/draw/ui_fonts.h"
#include "ui/frame/alert_icons.h"
#include "ui/monitor_context.h"
#include "ui/station_log.h"

namespace tavrin {
namespace {

// A bell crossed out, 32 x 32, hot spot at 10, 10.
const QCursor& MuteCursor() {
    static const QCursor cursor = [] {
        QPixmap picture(32, 32);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(QColor(255, 220, 0));
        QPainterPath bell;
        bell.moveTo(4, 18);
        bell.cubicTo(6, 16, 6, 6, 10, 4);
        bell.cubicTo(14, 6, 14, 16, 16, 18);
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawEllipse(QPointF(10, 20), 2, 2);
        p.setPen(QPen(QColor(200, 0, 0), 2.5));
        p.drawLine(2, 2, 18, 22);
        return QCursor(picture, 10, 10);
    }();
    return cursor;
}

}  // namespace

MonitorAlertsWindow::MonitorAlertsWindow(QWidget* parent)
    : QWidget(parent), faceName_(GeneralFaceName()) {
    // Qt then leaves out erasing the background, so paintEvent must cover the whole rectangle; its
    // gradient does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive just while a button is held, and the cursor would not follow
    // the alarm state.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    // Screen readers (and the end-to-end test) read the strip's lines as its description.
    setAccessibleName(QStringLiteral("Тревоги"));
    // Fit the font once on a sample of the line height.
    QImage sample(100, 14, QImage::Format_ARGB32);
    QPainter p(&sample);
    painter_.Draw(p, QRect(0, 0, 100, 14), "XX", TextStyle{Qt::white, false, {}, false, faceName_},
                  true);
}

void MonitorAlertsWindow::Refill(int n) {
    lines_.clear();
    const Engine& engine = AppEngine();
    const int count = engine.Alarms().GetCount();
    for (int i = 0; i < n && i < kMaxLines && i < count; ++i) {
        AlarmMessage alarm;
        if (!engine.Alarms().GetAt(i, alarm)) {
            break;  // removed meanwhile: the next change notification corrects it
        }
        // For i = 2 the top is 15 + 42 = 57 and the line covers y 57 to 70. QRect takes both
        // corners as inside, hence the -1 that keeps it 14 high.
        const int top = 15 + 21 * i;
        lines_.push_back({QString::fromStdString(alarm.text),
                          QRect(QPoint(40, top), QPoint(2048 - 1, top + 14 - 1)), alarm.type});
    }
    // With n = 5 and seven alarms this is true; with n = 3 and three alarms it is false.
    more_ = n < count;
    QStringList texts;
    for (const MessageLine& line : lines_) {
        texts << line.text;
    }
    setAccessibleDescription(texts.join('\n'));
    update();
}

QRect MonitorAlertsWindow::MoreRect() const {
    if (lines_.empty()) {
        return {};
    }
    // Moves down by the line's own height of 14, not the 21 step: after five lines the dots cover
    // y 113 to 126, inside the strip's height of 128.
    return lines_.back().rect.translated(0, lines_.back().rect.height());
}

void MonitorAlertsWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    TGradientRectDraw::Draw(p, rect(), QColor(255, 0, 0), QColor(255, 0, 0), QColor(200, 0, 0),
                            GRADIENT_VERTICAL);
    const TextStyle style{Qt::white, false, {}, false, faceName_};
    for (const MessageLine& line : lines_) {
        DrawAlertIcon(p, line.IconRect(), AlertIconFor(line.type));
        painter_.Draw(p, line.rect, line.text, style);
    }
    if (!lines_.empty() && more_) {
        painter_.Draw(p, MoreRect(), ". . .", style);
    }
}

void MonitorAlertsWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && Context() != nullptr) {
        // Asked before ClearNewAlarm(), which clears the state read here. The entry is written
        // just when there was a sound to silence, while the state is cleared either way.
        if (AppEngine().Alarms().IsNewAlarm() && AppSettings().soundOnAlarm == 1) {
            LogOperatorAct(HistoryEvent::kBeepSilenced, 0, "звук тревоги отключен");
        }
        AppEngine().Alarms().ClearNewAlarm();
        UpdateCursor();
    }
    QWidget::mousePressEvent(event);
}

void MonitorAlertsWindow::mouseMoveEvent(QMouseEvent* event) {
    UpdateCursor();
    QWidget::mouseMoveEvent(event);
}

void MonitorAlertsWindow::enterEvent(QEnterEvent* event) {
    UpdateCursor();
    QWidget::enterEvent(event);
}

void MonitorAlertsWindow::UpdateCursor() {
    // Context() is tested first, so the Engine and the settings are not touched without it.
    const bool muteable = Context() != nullptr && AppEngine().Alarms().IsNewAlarm() &&
                          AppSettings().soundOnAlarm == 1;
    setCursor(muteable ? MuteCursor() : QCursor(Qt::ArrowCursor));
}

}  // namespace tavrin
