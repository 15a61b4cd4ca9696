/*
 * Maps an alarm type to an icon kind and paints that icon from shapes and text. DrawAlertIcon
 * prepares the painter and an inset box, then calls the helper for the kind. The helpers change
 * pen, brush and font without putting them back, relying on the save and restore around them.
 * Their shapes are laid out in fractions of the box and so scale with it.
 */
#include "ui/frame/alert_icons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "engine/alarm_message.h"

namespace tavrin {
namespace {

void DrawSignInTriangle(QPainter& p, const QRectF& box, const QColor& fill, const QString& sign) {
    QPolygonF triangle;
    triangle << QPointF(box.center().x(), box.top()) << box.bottomRight() << box.bottomLeft();
    p.setPen(QPen(QColor(90, 0, 0), 1));
    p.setBrush(fill);
    p.drawPolygon(triangle);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(static_cast<int>(box.height() * 0.62));
    p.setFont(font);
    p.setPen(QColor(120, 0, 0));
    // The triangle is narrow at the top, so the sign is centred in the lower 70 percent of the
    // box. In a box 20 high that area starts 6 below the top and is 14 high, and the font is 12
    // pixels.
    const QRectF lower(box.left(), box.top() + box.height() * 0.3, box.width(), box.height() * 0.7);
    p.drawText(lower, Qt::AlignCenter, sign);
}

void DrawFault(QPainter& p, const QRectF& box) {
    p.setPen(QPen(QColor(90, 0, 0), 1));
    p.setBrush(Qt::white);
    p.drawEllipse(box);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(static_cast<int>(box.height() * 0.8));
    p.setFont(font);
    p.setPen(QColor(200, 0, 0));
    p.drawText(box, Qt::AlignCenter, QStringLiteral("!"));
}

// Two links of a chain pulled apart.
void DrawLink(QPainter& p, const QRectF& box) {
    const qreal w = box.width();
    const qreal h = box.height();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, std::max<qreal>(1.5, w / 8), Qt::SolidLine, Qt::RoundCap));
    const QRectF left(box.left(), box.top() + h * 0.3, w * 0.45, h * 0.4);
    const QRectF right(box.left() + w * 0.55, box.top() + h * 0.3, w * 0.45, h * 0.4);
    // After the adjustment the links cover 0 to 0.4 and 0.6 to 1 of the width, leaving a fifth
    // between them before the pen's own width. The corner radius is half a link's height, which
    // makes the ends round.
    p.drawRoundedRect(left.adjusted(0, 0, -w * 0.05, 0), h * 0.2, h * 0.2);
    p.drawRoundedRect(right.adjusted(w * 0.05, 0, 0, 0), h * 0.2, h * 0.2);
    p.setPen(QPen(QColor(255, 220, 0), std::max<qreal>(1.0, w / 12)));
    // Two short strokes, each a fifth of the height, stand above and below the gap and leave the
    // middle free.
    p.drawLine(QPointF(box.center().x(), box.top()),
               QPointF(box.center().x(), box.top() + h * 0.2));
    p.drawLine(QPointF(box.center().x(), box.bottom() - h * 0.2),
               QPointF(box.center().x(), box.bottom()));
}

}  // namespace

// A type without a case of its own, an unknown number included, gets the fault icon, so a new
// connection alarm has to be added here to show the link.
AlertIconKind AlertIconFor(int32_t alarmType) {
    switch (alarmType) {
        case kAlarmThreshold2:
            return AlertIconKind::kThreshold2;
        case kAlarmThreshold1:
            return AlertIconKind::kThreshold1;
        case kAlarmCannotConnect:
        case kAlarmConnectionLost:
        case kAlarmForeignDevice:
            return AlertIconKind::kLink;
        default:
            return AlertIconKind::kFault;
    }
}

void DrawAlertIcon(QPainter& painter, const QRect& box, AlertIconKind kind) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A stroke is centred on its path, so the half-pixel inset keeps the one-pixel outlines inside
    // the box.
    const QRectF area = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    switch (kind) {
        case AlertIconKind::kThreshold2:
            DrawSignInTriangle(painter, area, Qt::white, QStringLiteral("2"));
            break;
        case AlertIconKind::kThreshold1:
            DrawSignInTriangle(painter, area, QColor(255, 220, 0), QStringLiteral("1"));
            break;
        case AlertIconKind::kFault:
            DrawFault(painter, area);
            break;
        case AlertIconKind::kLink:
            DrawLink(painter, area);
            break;
    }
    painter.restore();
}

}  // namespace tavrin
