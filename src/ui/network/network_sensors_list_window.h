#pragma once

#include "ui/network/network_device_list_window.h"
#include "ui/network/network_sensor_rows.h"

namespace tavrin {

// The list of the network sensors table: slots 0..63 of the controller.
class NetworkSensorsListWindow : public NetworkDeviceListWindow {
    Q_OBJECT

public:
    NetworkSensorsListWindow(QWidget* parent, uint8_t address);

    // The rows of the listed sensors with their export texts (the filter applies).
    std::vector<SensorRowTexts> ListedSensors() const;

protected:
    int SlotCount() const override;
    unsigned DeviceId(int slot) const override;
    std::optional<ReportRow> BuildRow(const ControllerSnapshot& controller,
                                      int slot) const override;
    std::vector<uint8_t> AddedDevices() const override;
};

}  // namespace tavrin
