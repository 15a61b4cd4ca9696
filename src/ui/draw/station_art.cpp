/*
 * Paints the station's badge, its icon and a key picture with a matching mask from vector shapes.
 * StationIcon renders the badge anew for each size instead of scaling one picture. KeyImage and
 * KeyMask draw the same outline on canvases of the same size, which keeps picture and mask
 * aligned.
 */
#include "ui/draw/station_art.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/draw/gradient_rect_draw.h"

namespace tavrin {

QPixmap StationLogo(const QSize& size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on pixel centres, so it stays sharp on the
    // straight sides and inside the pixmap.
    const QRectF area(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    const qreal radius = std::min(size.width(), size.height()) / 6.0;

    // A rounded badge shaded like the station's indicators.
    QPainterPath badge;
    badge.addRoundedRect(area, radius, radius);
    // The gradient fills a plain rectangle, so the clip rounds its corners. It is lifted before
    // the outline is drawn, because it would cut off the outer half of the stroke.
    painter.setClipPath(badge);
    TGradientRectDraw::Draw(painter, QRect(QPoint(0, 0), size), QColor(0, 96, 160),
                            QColor(0, 128, 200), QColor(0, 170, 230), GRADIENT_DIAGONAL);
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0, 64, 110), 1));
    painter.drawPath(badge);

    // Three rising waves: a sensor's reading over time.
    const qreal w = size.width(), h = size.height();
    QPen wave(QColor(255, 255, 255), std::max<qreal>(1.0, w / 16.0), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(wave);
    for (int i = 0; i < 3; ++i) {
        // The waves start at 0.72, 0.54 and 0.36 of the height, from the bottom up. The first ends
        // level with its start, the last 0.08 of the height above it.
        const qreal y = h * (0.72 - 0.18 * i);
        QPainterPath line(QPointF(w * 0.18, y));
        line.cubicTo(QPointF(w * 0.38, y - h * 0.16), QPointF(w * 0.58, y + h * 0.16),
                     QPointF(w * 0.82, y - h * 0.04 * i));
        painter.drawPath(line);
    }
    // The alarm dot.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(230, 0, 0));
    const qreal dot = std::max<qreal>(2.0, w / 6.0);
    painter.drawEllipse(QRectF(w * 0.78 - dot / 2, h * 0.2 - dot / 2, dot, dot));
    return pixmap;
}

QIcon StationIcon() {
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64}) {
        icon.addPixmap(StationLogo(QSize(side, side)));
    }
    return icon;
}

namespace {

constexpr int kKeySide = 40;

// The key's outline: a ring bow, a shank and two bits, lying diagonally.
QPainterPath KeyShape() {
    QPainterPath bow;
    bow.addEllipse(QRectF(2, 2, 17, 17));
    QPainterPath hole;
    hole.addEllipse(QRectF(7, 7, 7, 7));
    QPainterPath shank;
    shank.addRect(QRectF(15, 8.5, 23, 4));
    shank.addRect(QRectF(29, 12, 3.5, 6));
    shank.addRect(QRectF(34, 12, 3.5, 8));
    // QTransform applies the last call first: the shape is moved with the canvas centre to the
    // origin and 6 further down, turned by 35 degrees, then moved back.
    QTransform tilt;
    tilt.translate(kKeySide / 2.0, kKeySide / 2.0);
    tilt.rotate(35);
    tilt.translate(-kKeySide / 2.0, -kKeySide / 2.0 + 6);
    // The shank overlaps the bow from x = 15 to 19, so uniting them gives one outline without a
    // seam for the pen to trace. The hole ends at x = 14 and leaves the shank whole.
    return tilt.map(bow.united(shank).subtracted(hole));
}

QImage KeyCanvas(const QColor& background) {
    QImage image(kKeySide, kKeySide, QImage::Format_RGB32);
    image.fill(background);
    return image;
}

}  // namespace

QImage KeyImage() {
    QImage image = KeyCanvas(Qt::black);
    QPainter painter(&image);
    const QPainterPath key = KeyShape();
    QLinearGradient brass(0, 0, kKeySide, kKeySide);
    brass.setColorAt(0.0, QColor(250, 224, 120));
    brass.setColorAt(1.0, QColor(184, 134, 11));
    painter.fillPath(key, brass);
    painter.setPen(QPen(QColor(120, 84, 0), 1));
    painter.drawPath(key);
    return image;
}

QImage KeyMask() {
    QImage mask = KeyCanvas(Qt::white);
    QPainter painter(&mask);
    // The same pen width as in KeyImage; with the brush alone the mask would miss the outer half
    // of the key's outline.
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::black);
    painter.drawPath(KeyShape());
    return mask;
}

}  // namespace tavrin
