#pragma once

#include <QSize>

#include "config/settings.h"

class QWidget;

namespace tavrin {

// Puts a top-level window where the placement says, when that place is still on a screen
// (a monitor unplugged since, a smaller resolution), else at the default size centred on the
// primary screen. The window is not shown; the caller shows it maximised when it was.
void PlaceWindow(QWidget& window, const WindowPlacement& placement, QSize defaultSize);

// Where the window is now: its normal rectangle (the one it returns to from maximised or
// minimised) and whether it is maximised.
WindowPlacement PlacementOf(const QWidget& window);

}  // namespace tavrin
