/*
 * Declares the relay version of the device panel, which differs from its base in the menu,
 * commands, presence checks and export it supplies. The list is created once, in the constructor,
 * and stays the same for the panel's life.
 */
#pragma once

#include "ui/network/network_device_panel.h"

namespace tavrin {

class NetworkRelaysListWindow;

// The network relays table with its filter, buttons and the relay operations.
class NetworkViewRelaysWindow : public NetworkDevicePanel {
    Q_OBJECT

public:
    NetworkViewRelaysWindow(QWidget* parent, const QRect& rect, uint8_t address);

    NetworkRelaysListWindow* RelaysList() const { return relaysList_; }

protected:
    const MenuEntries& OperationsMenu() const override;
    void OnSlotCommand(int command, int slot) override;
    bool HasDevices(const ControllerSnapshot& controller) const override;
    bool HasAddedDevices() const override;
    const char* ExportPrefix() const override { return "relayslist"; }
    std::vector<std::string> ExportRows() const override;

private:
    // Created with this panel as its parent and not deleted by this class.
    NetworkRelaysListWindow* relaysList_;
};

}  // namespace tavrin
