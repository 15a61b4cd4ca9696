#pragma once

#include "ui/network/network_device_list_window.h"

namespace tavrin {

// The list of the network relays table: relay slots 0..246 of the controller.
class NetworkRelaysListWindow : public NetworkDeviceListWindow {
    Q_OBJECT

public:
    NetworkRelaysListWindow(QWidget* parent, uint8_t address);

    // The rows of the listed relays (the filter applies).
    std::vector<ReportRow> ListedRelays() const;

protected:
    int SlotCount() const override;
    unsigned DeviceId(int slot) const override;
    std::optional<ReportRow> BuildRow(const ControllerSnapshot& controller,
                                      int slot) const override;
    std::vector<uint8_t> AddedDevices() const override;
};

}  // namespace tavrin
