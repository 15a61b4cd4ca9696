/*
 * Fills a rectangle with a plain colour or with a gradient that is computed pixel by pixel into an
 * image and then drawn at the rectangle's top-left corner. Draw picks the case by comparing
 * neighbouring colours and reduces a gradient to four corner colours; ShadeCorners interpolates
 * between those in floating point and rounds once per channel. Nothing is kept between calls, so
 * each paint builds its image anew.
 */
#include "ui/draw/gradient_rect_draw.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

namespace tavrin {
namespace {

struct Rgb {
    double r, g, b;
};

Rgb ToRgb(const QColor& c) {
    return {double(c.red()), double(c.green()), double(c.blue())};
}

Rgb Mix(const Rgb& base, const Rgb& a, const Rgb& b, double ta, const Rgb& c, const Rgb& d,
        double tc) {
    // base + ta * (b - a) + tc * (d - c)
    return {base.r + ta * (b.r - a.r) + tc * (d.r - c.r),
            base.g + ta * (b.g - a.g) + tc * (d.g - c.g),
            base.b + ta * (b.b - a.b) + tc * (d.b - c.b)};
}

// Adding a half before the cast rounds to the nearest value: 127.5 becomes 128.
QRgb Pack(const Rgb& c) {
    auto channel = [](double v) { return qBound(0, int(v + 0.5), 255); };
    return qRgb(channel(c.r), channel(c.g), channel(c.b));
}

// The rectangle as two triangles split along the top-left to bottom-right diagonal, each
// shaded linearly between its corners' colours.
QImage ShadeCorners(const QSize& size, const QColor& topLeft, const QColor& topRight,
                    const QColor& bottomLeft, const QColor& bottomRight) {
    const Rgb tl = ToRgb(topLeft), tr = ToRgb(topRight);
    const Rgb bl = ToRgb(bottomLeft), br = ToRgb(bottomRight);
    QImage image(size, QImage::Format_RGB32);
    // Dividing by size - 1 lets the last column and row reach exactly 1 and so the full corner
    // colour: at width 5 the span is 4 and x = 4 gives u = 1. The lower bound of 1 avoids dividing
    // by zero when the rectangle is one pixel wide or high.
    const double spanX = std::max(1, size.width() - 1);
    const double spanY = std::max(1, size.height() - 1);
    // Rows or columns of one colour need one colour per row or one line copied.
    const bool rowsUniform = topLeft == topRight && bottomLeft == bottomRight;
    const bool columnsUniform = topLeft == bottomLeft && topRight == bottomRight;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double v = y / spanY;
        if (rowsUniform) {
            std::fill(line, line + size.width(), Pack(Mix(tl, tl, bl, v, tl, tl, 0)));
            continue;
        }
        // Row 0 falls through to the pixel loop and later rows copy it, so the rows must be filled
        // from the top.
        if (columnsUniform && y > 0) {
            std::copy_n(reinterpret_cast<const QRgb*>(image.constScanLine(0)), size.width(), line);
            continue;
        }
        for (int x = 0; x < size.width(); ++x) {
            const double u = x / spanX;
            // Upper triangle (tl, tr, br) and lower triangle (tl, br, bl).
            line[x] = Pack(u >= v ? Mix(tl, tl, tr, u, tr, br, v) : Mix(tl, tl, bl, v, bl, br, u));
        }
    }
    return image;
}

}  // namespace

void TGradientRectDraw::Draw(QPainter& painter, const QRect& rect, const QColor& colour1,
                             const QColor& colour2, const QColor& colour3, int mode) {
    if (rect.isEmpty()) {
        return;
    }
    if (colour1 == colour2 && colour2 == colour3) {
        painter.fillRect(rect, colour1);
        return;
    }
    QImage image;
    // Only neighbours are compared, so colours A, B, A still give the three-colour diagonal. Past
    // this test exactly one neighbouring pair is equal, which means colours 1 and 3 differ and
    // colour 2 can be dropped.
    if (colour1 != colour2 && colour2 != colour3) {
        image = ShadeCorners(rect.size(), colour1, colour2, colour2, colour3);
    } else if (mode == GRADIENT_HORIZONTAL) {
        image = ShadeCorners(rect.size(), colour1, colour3, colour1, colour3);
    } else if (mode == GRADIENT_VERTICAL) {
        image = ShadeCorners(rect.size(), colour1, colour1, colour3, colour3);
    } else {
        // Any mode other than horizontal and vertical ends here, not just GRADIENT_DIAGONAL.
        image = ShadeCorners(rect.size(), colour1, colour1, colour1, colour3);
    }
    painter.drawImage(rect.topLeft(), image);
}

}  // namespace tavrin
