/*
 * Declares the sensor version of the device panel. Besides the menu, commands, presence checks and
 * export, it extends the context menu and reacts to the chosen row, because the wording of one
 * command depends on the sensor's state.
 */
#pragma once

#include "ui/network/network_device_panel.h"

namespace tavrin {

class NetworkSensorsListWindow;

// The network sensors table with its filter, buttons and the per-sensor operations.
class NetworkViewSensorsWindow : public NetworkDevicePanel {
    Q_OBJECT

public:
    NetworkViewSensorsWindow(QWidget* parent, const QRect& rect, uint8_t address);

    NetworkSensorsListWindow* SensorsList() const { return sensorsList_; }

protected:
    const MenuEntries& OperationsMenu() const override;
    MenuEntries ContextMenuEntries() const override;
    void OnSlotCommand(int command, int slot) override;
    bool HasDevices(const ControllerSnapshot& controller) const override;
    bool HasAddedDevices() const override;
    const char* ExportPrefix() const override { return "sensorslist"; }
    std::vector<std::string> ExportRows() const override;
    void OnRowChosen(const ControllerSnapshot& controller, int slot) override;

private:
    // Set once in the constructor, with this panel as parent; not deleted by this class.
    NetworkSensorsListWindow* sensorsList_;
};

}  // namespace tavrin
