/*
 * Picks the sensor dialog that suits a controller and runs it modally on the caller's stack.
 * InstallSensorDialogs stores these functions as the openers for three dialog kinds, so it has to
 * run before the network view asks for one of them.
 */
#include "ui/dialogs/sensor_dialogs.h"

#include "engine/engine.h"
#include "ui/dialogs/sensor_enter_dlg.h"
#include "ui/dialogs/sensor_settings_dlg.h"
#include "ui/monitor_context.h"
#include "ui/dialogs/network_dialogs.h"

namespace tavrin {

int ExecSensorSettings(uint8_t address, int slot, QWidget* parent) {
    if (AppEngine().Snapshot(address).IsCompactModel()) {
        SensorEnterDlg dialog(address, SensorEnterDlg::Mode::Edit, slot, parent);
        return dialog.exec();
    }
    SensorSettingsDlg dialog(address, slot, parent);
    return dialog.exec();
}

int ExecSensorInsert(uint8_t address, QWidget* parent) {
    // Slot 0 is a mere filler: in insert mode the dialog takes its slot from the list of free
    // ones.
    SensorEnterDlg dialog(address, SensorEnterDlg::Mode::Insert, 0, parent);
    return dialog.exec();
}

void InstallSensorDialogs() {
    const auto settings = [](QWidget* parent, NetworkDialogRequest& request) {
        return ExecSensorSettings(request.address, request.slot, parent);
    };
    // Both kinds share one opener, so the controller's model decides which dialog appears, not the
    // kind that was requested.
    NetworkDialogOpenerFor(NetworkDialog::SensorSettings) = settings;
    NetworkDialogOpenerFor(NetworkDialog::SensorEnterEdit) = settings;
    NetworkDialogOpenerFor(NetworkDialog::SensorEnterInsert) =
        [](QWidget* parent, NetworkDialogRequest& request) {
            return ExecSensorInsert(request.address, parent);
        };
}

}  // namespace tavrin
