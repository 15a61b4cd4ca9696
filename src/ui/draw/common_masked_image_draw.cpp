/*
 * Centres a picture in a rectangle and combines it with what is already painted there.
 */
#include "ui/draw/common_masked_image_draw.h"

#include <QPainter>

namespace tavrin {

void TCommonMaskedImageDraw::Draw(QPainter& painter, const QRect& rect, const QImage& image,
                                  const QImage* mask) {
    if (image.isNull()) {
        return;
    }
    // A larger picture overhangs evenly: width 24 in a rectangle of 20 starts 2 pixels left of it.
    const QPoint at(rect.left() + (rect.width() - image.width()) / 2,
                    rect.top() + (rect.height() - image.height()) / 2);
    painter.save();
    if (mask && !mask->isNull()) {
        painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        painter.drawImage(at, mask->convertToFormat(QImage::Format_RGB32));
        painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    }
    // Without a mask the painter's own composition mode applies here.
    painter.drawImage(at, image.convertToFormat(QImage::Format_RGB32));
    painter.restore();
}

}  // namespace tavrin
