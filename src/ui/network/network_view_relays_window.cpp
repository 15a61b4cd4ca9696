/*
 * Adapts the shared device panel to a controller's network relays. The constructor hands the base
 * its list and the notification to follow; the menu, the presence checks, the export lines and the
 * handling of commands are supplied through overrides. A command acts on the slot it is given and
 * on the address the panel holds at that moment.
 */
#include "ui/network/network_view_relays_window.h"

#include "engine/notification_ids.h"
#include "ui/monitor_context.h"
#include "ui/dialogs/network_dialogs.h"
#include "ui/network/network_menus.h"
#include "ui/network/network_relay_rows.h"
#include "ui/network/network_relays_list_window.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {

NetworkViewRelaysWindow::NetworkViewRelaysWindow(QWidget* parent, const QRect& rect,
                                                 uint8_t address)
    : NetworkDevicePanel(parent, rect, address, QStringLiteral("Таблица сетевых реле")),
      relaysList_(new NetworkRelaysListWindow(this, address)) {
    // Attaching waits for the constructor body because the list is created in the initializer,
    // after the base that serves as its parent.
    Attach(relaysList_, NOTIFY_RELAY_TABLE);
}

const MenuEntries& NetworkViewRelaysWindow::OperationsMenu() const {
    return RelayMenu();
}

void NetworkViewRelaysWindow::OnSlotCommand(int command, int slot) {
    const uint8_t address = Address();
    switch (command) {
        case ID_DEVICE_SETTINGS:
            OpenNetworkDialog(this, NetworkDialog::RelaySettings, address, slot, kDeviceRelay);
            break;
        case ID_RELAY_CHANGE_ID:
            // The state is read when the command arrives, so a measurement started after the menu
            // was opened still blocks the address change.
            if (AppEngine().Snapshot(address).IsMeasurementRunning()) {
                ShowWarning(this, QStringLiteral("Для смены адреса устройства требуется "
                                                 "остановить измерения!"));
            } else {
                OpenNetworkDialog(this, NetworkDialog::DeviceChangeId, address, slot, kDeviceRelay);
            }
            break;
        case ID_RELAY_REMOVE:
            OpenNetworkDialog(this, NetworkDialog::DeviceRemove, address, slot, kDeviceRelay);
            break;
        default:
            break;
    }
}

bool NetworkViewRelaysWindow::HasDevices(const ControllerSnapshot& controller) const {
    return controller.HasRelays();
}

// HasDevices judges the snapshot passed in, while this asks the engine about the panel's current
// address.
bool NetworkViewRelaysWindow::HasAddedDevices() const {
    return AppEngine().HasInsertedRelays(Address());
}

std::vector<std::string> NetworkViewRelaysWindow::ExportRows() const {
    std::vector<std::string> lines = {RelayExportHeader()};
    for (const ReportRow& row : relaysList_->ListedRelays()) {
        // Cells keep their column order: "1", "2" and "3" become "1;2;3".
        lines.push_back(row.cells.join(QLatin1Char(';')).toStdString());
    }
    return lines;
}

}  // namespace tavrin
