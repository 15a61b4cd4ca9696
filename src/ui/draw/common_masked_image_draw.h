#pragma once

#include <QImage>
#include <QRect>

class QPainter;

namespace tavrin {

// Draws a picture centred in a rectangle. With a mask the picture is combined the classic
// way: the mask ANDed onto the background, then the picture ORed over it, so the picture
// shows where the mask is black and the background stays where the mask is white (and the
// picture black).
class TCommonMaskedImageDraw {
public:
    // Nothing when the image is null. mask may be null (plain copy).
    static void Draw(QPainter& painter, const QRect& rect, const QImage& image,
                     const QImage* mask = nullptr);
};

}  // namespace tavrin
