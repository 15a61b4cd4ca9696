#pragma once

#include <QFont>
#include <QString>

namespace tavrin {

// Used when the desktop names no font; it carries Cyrillic.
inline constexpr const char* kFallbackFace = "DejaVu Sans";

// The desktop's general font face (where the windows' texts and message boxes take theirs).
QString GeneralFaceName();
// The desktop's menu font face (the view buttons).
QString MenuFaceName();

// A font of the face at a character height in pixels; an empty face means the general one.
QFont PixelFont(const QString& face, int pixelHeight, bool bold = false, bool italic = false);

}  // namespace tavrin
