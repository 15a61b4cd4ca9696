#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

namespace tavrin::test {

// A blank canvas for painting tests.
inline QImage Canvas(int width, int height, const QColor& background = Qt::white) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(background);
    return image;
}

// The smallest rectangle holding every pixel that differs from the background (null when
// nothing was drawn).
inline QRect InkBounds(const QImage& image, const QColor& background = Qt::white) {
    QRect bounds;
    const QRgb blank = background.rgb();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != blank) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

inline int CountPixels(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixel(x, y) == colour.rgb() ? 1 : 0;
        }
    }
    return count;
}

}  // namespace tavrin::test
