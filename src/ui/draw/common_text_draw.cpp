#include "ui/draw/common_text_draw.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "ui/draw/ui_fonts.h"

namespace tavrin {
namespace {

QSize TextExtent(const QFont& font, const QPainter& painter, const QString& text) {
    QFontMetrics metrics(font, painter.device());
    return QSize(metrics.horizontalAdvance(text), metrics.height());
}

}  // namespace

void TCommonTextDraw::ResetFont() {
    font_.reset();
    fontHeight_ = -1;
}

QSize TCommonTextDraw::Measure(const QPainter& painter, const QString& text) const {
    return font_ ? TextExtent(*font_, painter, text) : QSize();
}

void TCommonTextDraw::FitFont(const QPainter& painter, const QRect& rect, const QString& text,
                              const TextStyle& style) {
    // From the largest height down, the first font in which the whole text fits. A font's
    // line is never less than half its character height, so taller fonts cannot fit and are
    // skipped unmeasured (each size measured costs a font engine).
    const int tallest = std::min(maxFontHeight_, 2 * std::max(rect.height(), 0) + 1);
    for (int height = tallest; height >= 2; --height) {
        QFont font = PixelFont(style.faceName, height, style.bold, style.italic);
        QSize extent = TextExtent(font, painter, text);
        if (extent.width() <= rect.width() && extent.height() <= rect.height()) {
            font_ = font;
            fontHeight_ = height;
            return;
        }
    }
}

void TCommonTextDraw::FitAll(const QPainter& painter, const QRect& rect, const QStringList& texts,
                             const TextStyle& style) {
    for (const QString& text : texts) {
        if (text.isEmpty() ||
            (font_ && TextExtent(*font_, painter, text).width() <= rect.width())) {
            continue;
        }
        // The largest font this text fits: smaller than the kept one, which it did not fit,
        // so the texts before it still fit.
        ResetFont();
        FitFont(painter, rect, text, style);
    }
}

void TCommonTextDraw::Draw(QPainter& painter, const QRect& rect, const QString& text,
                           const TextStyle& style, bool fitOnly) {
    if (text.isEmpty()) {
        return;
    }
    if (fitOnly) {
        ResetFont();
    }
    if (!font_) {
        FitFont(painter, rect, text, style);
    }
    if (fitOnly || !font_) {
        return;
    }
    QFontMetrics metrics(*font_, painter.device());
    const QSize extent(metrics.horizontalAdvance(text), metrics.height());
    const int y = rect.top() + (rect.height() - extent.height()) / 2;
    int x = rect.left();
    if (style.centred) {
        // A text wider than its rectangle starts at the left edge, never left of it.
        x = std::max(rect.left(), rect.left() + (rect.width() - extent.width()) / 2);
    }
    lastTextRect_ = QRect(QPoint(x, y), extent);

    painter.save();
    painter.setFont(*font_);
    painter.setBackgroundMode(Qt::TransparentMode);
    const int baseline = y + metrics.ascent();
    if (style.shadow) {
        painter.setPen(style.shadowColor);
        painter.drawText(QPoint(x + shadowDx_, baseline + shadowDy_), text);
    }
    painter.setPen(style.color);
    painter.drawText(QPoint(x, baseline), text);
    painter.restore();
}

}  // namespace tavrin
