#include "ui/frame/frame_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace tavrin {
namespace {

// The room of the screen the rectangle mostly lies on, or nothing when it lies on none.
QRect ScreenRoomFor(const QRect& rect) {
    QRect best;
    int bestArea = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect room = screen->availableGeometry();
        const QRect common = room.intersected(rect);
        const int area = common.width() * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = room;
        }
    }
    // A sliver left on a screen is not a place to find a window again.
    const bool reachable = bestArea >= std::min(rect.width() * rect.height(), 200 * 100);
    return reachable ? best : QRect();
}

}  // namespace

void PlaceWindow(QWidget& window, const WindowPlacement& placement, QSize defaultSize) {
    const QRect wanted(placement.x, placement.y, placement.width, placement.height);
    const QRect room = placement.IsSet() ? ScreenRoomFor(wanted) : QRect();
    if (room.isEmpty()) {
        window.resize(defaultSize);
        if (const QScreen* primary = QGuiApplication::primaryScreen()) {
            QRect centred(QPoint(), defaultSize);
            centred.moveCenter(primary->availableGeometry().center());
            // The window's own rectangle, as below: move() would place the desktop's frame
            // there, and the window would stand elsewhere than where it was put.
            window.setGeometry(centred);
        }
        return;
    }
    const QSize size = wanted.size().boundedTo(room.size()).expandedTo(window.minimumSize());
    const int x =
        std::clamp(wanted.x(), room.left(), std::max(room.left(), room.right() - size.width() + 1));
    const int y =
        std::clamp(wanted.y(), room.top(), std::max(room.top(), room.bottom() - size.height() + 1));
    // The rectangle kept is the window's own (geometry()), without the desktop's frame.
    window.setGeometry(QRect(QPoint(x, y), size));
}

WindowPlacement PlacementOf(const QWidget& window) {
    const bool maximized = window.isMaximized() || window.isFullScreen();
    const QRect normal =
        maximized || window.isMinimized() ? window.normalGeometry() : window.geometry();
    if (normal.isEmpty()) {
        return {};
    }
    return {normal.x(), normal.y(), normal.width(), normal.height(), window.isMaximized()};
}

}  // namespace tavrin
