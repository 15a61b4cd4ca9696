#pragma once

#include <QRect>

#include "ui/draw/edge_rect.h"

namespace tavrin {

// The four panels of the network view's content for a client size.
struct NetworkContentLayout {
    QRect controller;
    QRect sensors;
    QRect relays;
    QRect intRelays;
    // How much wider the sensors and relays tables are than at the frame's default size.
    int extraWidth = 0;
};
NetworkContentLayout ComputeNetworkContentLayout(int width, int height);

// The areas of the controller panel for its client size.
struct ControllerPanelLayout {
    QRect title;
    QRect body;
    QRect noLinkText;
    QRect version;
    QRect measurementIndicator;
    QRect measurementText;
    QRect boardIndicator;
    QRect boardText;
    QRect measureButton;
    QRect networkButton;
    QRect settingsButton;
    QRect clockLabel;
    QRect date;
    QRect time;
};
ControllerPanelLayout ComputeControllerPanelLayout(int width, int height);

// The areas of a device table panel (sensors, network relays) for its client size.
struct DeviceTableLayout {
    QRect title;
    QRect filter;  // the combo with its drop-down
    QRect list;
    QRect settingsButton;
    QRect operationsButton;
    QRect saveButton;
};
DeviceTableLayout ComputeDeviceTableLayout(int width, int height);

// The built-in relays panel: title and list.
struct IntRelaysLayout {
    QRect title;
    QRect list;
};
IntRelaysLayout ComputeIntRelaysLayout(int width, int height);

}  // namespace tavrin
