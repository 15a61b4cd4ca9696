/*
 * Computes the rectangles of the network view's panels and of the parts inside them from a client
 * size alone, keeping no state. Each rectangle is given by its left, top, right and bottom edges.
 * The content layout places the panels, and the other functions work in a panel's own coordinates,
 * starting at 0, 0.
 */
#include "ui/network/network_layout.h"

#include <algorithm>

#include "ui/report/report_list_model.h"

namespace tavrin {

NetworkContentLayout ComputeNetworkContentLayout(int width, int height) {
    // 1000 wide about the frame's default size; a wider window widens the tables.
    const int b = std::max(width - 24, 600);
    // A width of 1024 gives b = 1000 and x = 12. Below 624 b stays at 600 and the panels run past
    // the right edge.
    const int x = std::max((width - b) / 2, 12);
    // Sensors get two thirds of the height left after 148 of fixed space, relays one third: a
    // height of 700 gives e = 368 and c = 184, ending at 688. Neither goes below 80.
    const int e = std::max((2 * height - 296) / 3, 80);
    const int c = std::max(height - e - 148, 80);
    NetworkContentLayout layout;
    layout.controller = EdgeRect(x, 24, x + b, 104);
    layout.sensors = EdgeRect(x, 120, x + b, 120 + e);
    // The 252 is 240 for the built-in relays plus the gap of 12.
    layout.relays = EdgeRect(x, 136 + e, x + std::max(b - 252, 530), 136 + e + c);
    layout.intRelays =
        EdgeRect(layout.relays.left() + layout.relays.width() + 12, 136 + e, x + b, 136 + e + c);
    layout.extraWidth = std::max(b - kDefaultContentWidth, 0);
    return layout;
}

ControllerPanelLayout ComputeControllerPanelLayout(int width, int height) {
    const int w = width;
    const int h = height;
    // Two columns of l end by w - 112, which leaves 12 before the clock column at w - 100; 250
    // caps them in wide panels.
    const int l = std::min((w - 142) / 2, 250);
    const int l2 = l / 2;
    // Centres the 20 high text in the body: h = 80 gives 42 to 62.
    const int noLinkTop = (h - 44) / 2 + 24;
    ControllerPanelLayout layout;
    layout.title = EdgeRect(0, 0, w, 18);
    layout.body = EdgeRect(0, 24, w, h);
    layout.noLinkText = EdgeRect(0, noLinkTop, w, noLinkTop + 20);
    layout.version = EdgeRect(w - 100, 4, w, 18);
    layout.measurementIndicator = EdgeRect(6, 27, 18, 51);
    layout.measurementText = EdgeRect(30, 30, l + 6, 48);
    layout.boardIndicator = EdgeRect(l + 18, 27, l + 30, 51);
    layout.boardText = EdgeRect(l + 42, 30, 2 * l + 18, 48);
    layout.measureButton = EdgeRect(6, h - 24, l + 6, h);
    layout.networkButton = EdgeRect(l + 18, h - 24, l + 18 + l2, h);
    layout.settingsButton = EdgeRect(l + 30 + l2, h - 24, l + 30 + 2 * l2, h);
    layout.clockLabel = EdgeRect(w - 100, 27, w, 41);
    layout.date = EdgeRect(w - 100, 44, w, 58);
    layout.time = EdgeRect(w - 100, 59, w, h);
    return layout;
}

DeviceTableLayout ComputeDeviceTableLayout(int width, int height) {
    DeviceTableLayout layout;
    layout.title = EdgeRect(0, 0, width, 18);
    // Overlaps the list, since it includes the open drop-down.
    layout.filter = EdgeRect(width - 125, 0, width, 80);
    layout.list = EdgeRect(0, 26, width, height - 30);
    layout.settingsButton = EdgeRect(6, height - 24, 256, height);
    layout.operationsButton = EdgeRect(268, height - 24, 393, height);
    layout.saveButton = EdgeRect(width - 125, height - 24, width, height);
    return layout;
}

IntRelaysLayout ComputeIntRelaysLayout(int width, int height) {
    // Same top and bottom as a device table's list, so neighbouring tables line up.
    return {EdgeRect(0, 0, width, 18), EdgeRect(0, 26, width, height - 30)};
}

}  // namespace tavrin
