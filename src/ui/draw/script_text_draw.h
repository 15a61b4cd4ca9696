#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include "ui/draw/common_text_draw.h"

class QPainter;

namespace tavrin {

// Chemical formulas and units: the digits of the text drawn smaller and lowered (NO2) or
// raised (мг/м3), the whole text right-aligned in the rectangle. letters paints the other
// characters, digits the digits; each pair of painters serves one text area.
void DrawSubscriptText(TCommonTextDraw& letters, TCommonTextDraw& digits, QPainter& painter,
                       const QRect& rect, const QString& text, const QColor& textColor,
                       const QColor& shadowColor, const QString& faceName);
void DrawSuperscriptText(TCommonTextDraw& letters, TCommonTextDraw& digits, QPainter& painter,
                         const QRect& rect, const QString& text, const QColor& textColor,
                         const QColor& shadowColor, const QString& faceName);

}  // namespace tavrin
