#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace tavrin {

// The station's pictures, drawn in code: a gas-detector badge for the window, the tray and
// the about box.
QPixmap StationLogo(const QSize& size);
QIcon StationIcon();

}  // namespace tavrin
