/*
 * Runs the operator's network commands as sequences of modal dialogs, each taking the controller's
 * address. Creating a network and adding devices both begin with a dialog that must be accepted
 * before exploration starts; diagnostics is a single dialog.
 */
#include "ui/dialogs/network_commands.h"

#include <cstring>

#include "engine/engine.h"
#include "ui/dialogs/create_network_dlg.h"
#include "ui/dialogs/diag_network_dlg.h"
#include "ui/dialogs/explore_network_dlg.h"
#include "ui/dialogs/update_network_dlg.h"
#include "ui/monitor_context.h"

namespace tavrin {

void RunNewNetwork(QWidget* parent, uint8_t address) {
    // Filled before the create dialog runs, because the exploration needs the table from before
    // the new network.
    SensorTable saved;
    for (int slot = 0; slot < kMaxSensorSlots; ++slot) {
        if (!AppEngine().GetSensorRecord(address, slot, saved[slot])) {
            // A slot whose record can't be read gets a fixed fill, so no slot reaches the
            // exploration half-written.
            std::memset(&saved[slot], 0xFF, sizeof saved[slot]);
        }
    }
    CreateNetworkDlg create(address, parent);
    if (create.exec() != QDialog::Accepted) {
        return;
    }
    const ExplorationMode mode = create.KeepSettings() ? ExplorationMode::kNewNetworkKeepSettings
                                                       : ExplorationMode::kNewNetwork;
    ExploreNetworkDlg explore(address, mode, saved, parent);
    explore.exec();
}

void RunAddDevices(QWidget* parent, uint8_t address) {
    UpdateNetworkDlg confirm(address, parent);
    if (confirm.exec() != QDialog::Accepted) {
        return;
    }
    ExploreNetworkDlg explore(address, parent);
    explore.exec();
}

void RunNetworkDiagnostics(QWidget* parent, uint8_t address) {
    DiagNetworkDlg diagnostics(address, parent);
    diagnostics.exec();
}

}  // namespace tavrin
