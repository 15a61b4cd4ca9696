#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

class QPainter;

namespace tavrin {

// How a text is drawn by TCommonTextDraw.
struct TextStyle {
    QColor color;
    bool shadow = false;
    QColor shadowColor;
    bool centred = false;
    QString faceName;  // empty: the desktop's general face
    bool bold = false;
    bool italic = false;
};

// Draws a text in the largest font that fits its rectangle. The font is fitted on the first
// text drawn and then kept for every later text until ResetFont, so a painter serves one text
// area.
class TCommonTextDraw {
public:
    explicit TCommonTextDraw(int shadowDx = 1, int shadowDy = 1, int maxFontHeight = 200)
        : shadowDx_(shadowDx), shadowDy_(shadowDy), maxFontHeight_(maxFontHeight) {}

    // fitOnly: fit a fresh font for the text and draw nothing.
    void Draw(QPainter& painter, const QRect& rect, const QString& text, const TextStyle& style,
              bool fitOnly = false);
    void ResetFont();
    // Keeps the font when every text fits the rectangle in it; otherwise fits it anew to the
    // texts that do not, so that afterwards all of them fit (a font only ever gets smaller).
    // For a painter that serves several texts of one size, the readings of a page say.
    void FitAll(const QPainter& painter, const QRect& rect, const QStringList& texts,
                const TextStyle& style);

    bool HasFont() const { return font_.has_value(); }
    // -1 without a font.
    int FontHeight() const { return fontHeight_; }
    // The text's extent in the current font (empty without one).
    QSize Measure(const QPainter& painter, const QString& text) const;
    // Where Draw put the text last (for tests and callers that align to it).
    QRect LastTextRect() const { return lastTextRect_; }

private:
    void FitFont(const QPainter& painter, const QRect& rect, const QString& text,
                 const TextStyle& style);

    int shadowDx_;
    int shadowDy_;
    int maxFontHeight_;
    std::optional<QFont> font_;
    int fontHeight_ = -1;
    QRect lastTextRect_;
};

}  // namespace tavrin
