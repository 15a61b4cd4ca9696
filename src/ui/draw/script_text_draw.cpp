/*
 * Draws one line of text whose digits have their own painter and are shifted down or up,
 * right-aligned in the rectangle. The text is cut into runs, each run is measured in its painter's
 * font, and the runs are drawn left to right from a start that makes the last one end at the right
 * edge. The painters keep their fonts between calls, so fitting happens on first use and again
 * after ResetFont.
 */
#include "ui/draw/script_text_draw.h"

#include <QPainter>
#include <vector>

namespace tavrin {
namespace {

// A stretch of text for one painter; width stays 0 until DrawScriptText has measured it.
struct Run {
    QString text;
    bool digits = false;
    int width = 0;
};

// Maximal runs of digits and of other characters, in order.
std::vector<Run> SplitRuns(const QString& text) {
    std::vector<Run> runs;
    for (QChar c : text) {
        const bool digit = c.isDigit();
        if (runs.empty() || runs.back().digits != digit) {
            runs.push_back({QString(), digit, 0});
        }
        runs.back().text += c;
    }
    return runs;
}

// digitShift: where the digits' rectangle starts relative to the top, in thirds of the
// height (+1 lowered, -1 raised).
void DrawScriptText(TCommonTextDraw& letters, TCommonTextDraw& digits, QPainter& painter,
                    const QRect& rect, const QString& text, const QColor& textColor,
                    const QColor& shadowColor, const QString& faceName, int digitShift) {
    const int h = rect.height();
    const TextStyle style{textColor, true, shadowColor, false, faceName, false, false};
    // The fonts are fitted to one sample character, so the length of the text does not change
    // their size: at a height of 30 the letters get 30 pixels and the digits 20. This must come
    // before Measure, which returns an empty size without a font.
    if (!letters.HasFont()) {
        letters.Draw(painter, QRect(rect.left(), rect.top(), rect.width(), h), QStringLiteral("X"),
                     style, true);
    }
    if (!digits.HasFont()) {
        digits.Draw(painter, QRect(rect.left(), rect.top(), rect.width(), 2 * h / 3),
                    QStringLiteral("0"), style, true);
    }
    std::vector<Run> runs = SplitRuns(text);
    int total = 0;
    for (Run& run : runs) {
        run.width = (run.digits ? digits : letters).Measure(painter, run.text).width();
        total += run.width;
    }
    const int right = rect.left() + rect.width();
    // With left 10, width 100 and a total of 40 the text starts at 70. A text wider than the
    // rectangle starts at the left edge.
    int x = std::max(rect.left(), right - total);
    for (const Run& run : runs) {
        const int top = run.digits ? rect.top() + digitShift * (h / 3) : rect.top();
        // This QRect constructor includes its bottom-right point, hence right - 1.
        const QRect runRect(QPoint(x, top), QPoint(right - 1, rect.bottom()));
        (run.digits ? digits : letters).Draw(painter, runRect, run.text, style);
        x += run.width;
    }
}

}  // namespace

void DrawSubscriptText(TCommonTextDraw& letters, TCommonTextDraw& digits, QPainter& painter,
                       const QRect& rect, const QString& text, const QColor& textColor,
                       const QColor& shadowColor, const QString& faceName) {
    DrawScriptText(letters, digits, painter, rect, text, textColor, shadowColor, faceName, 1);
}

void DrawSuperscriptText(TCommonTextDraw& letters, TCommonTextDraw& digits, QPainter& painter,
                         const QRect& rect, const QString& text, const QColor& textColor,
                         const QColor& shadowColor, const QString& faceName) {
    DrawScriptText(letters, digits, painter, rect, text, textColor, shadowColor, faceName, -1);
}

}  // namespace tavrin
