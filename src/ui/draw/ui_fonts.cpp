/*
 * Looks up the desktop's font faces and builds fonts from them, with one fallback for a face name
 * that comes back empty.
 */
#include "ui/draw/ui_fonts.h"

#include <QApplication>
#include <QFontDatabase>

namespace tavrin {
namespace {

QString OrFallback(const QString& face) {
    return face.isEmpty() ? QString::fromLatin1(kFallbackFace) : face;
}

}  // namespace

QString GeneralFaceName() {
    return OrFallback(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
}

QString MenuFaceName() {
    return OrFallback(QApplication::font("QMenu").family());
}

QFont PixelFont(const QString& face, int pixelHeight, bool bold, bool italic) {
    QFont font(face.isEmpty() ? GeneralFaceName() : face);
    // A size in pixels, unlike one in points, does not change with the screen's DPI.
    font.setPixelSize(pixelHeight);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace tavrin
