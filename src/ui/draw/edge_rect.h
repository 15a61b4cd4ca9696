#pragma once

#include <QRect>

namespace tavrin {

// A rectangle from its edges, right and bottom excluded, as the views' layouts give them.
constexpr QRect EdgeRect(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace tavrin
