#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>

namespace tavrin {

// The station's pictures, drawn in code: a gas-detector badge for the window, the tray and
// the about box.
QPixmap StationLogo(const QSize& size);
QIcon StationIcon();

// The key of the password dialog as a picture and its mask for TCommonMaskedImageDraw: the
// picture is black and the mask white around the key, the mask black on it.
QImage KeyImage();
QImage KeyMask();

}  // namespace tavrin
