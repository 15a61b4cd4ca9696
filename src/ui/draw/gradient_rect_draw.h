#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace tavrin {

// Direction of a two-colour gradient.
enum GradientMode : int {
    GRADIENT_HORIZONTAL = 0,  // left colour 1, right colour 3
    GRADIENT_VERTICAL = 1,    // top colour 1, bottom colour 3
    GRADIENT_DIAGONAL = 2,    // bottom-right colour 3, the other corners colour 1
};

// Fills a rectangle with one colour, a two-colour gradient or a three-colour diagonal one,
// chosen by which of the three colours are equal (see Draw).
class TGradientRectDraw {
public:
    // All equal: plain fill. Colour 1 != colour 2 != colour 3: diagonal from colour 1 at the
    // top-left over colour 2 at the other two corners to colour 3 at the bottom-right (mode
    // unused). Otherwise a two-colour gradient from colour 1 to colour 3 in the mode's
    // direction.
    static void Draw(QPainter& painter, const QRect& rect, const QColor& colour1,
                     const QColor& colour2, const QColor& colour3, int mode);
};

}  // namespace tavrin
