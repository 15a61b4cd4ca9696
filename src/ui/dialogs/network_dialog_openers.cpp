/*
 * Connects network view requests to the operation catalogue. Installation puts one shared function
 * into the opener table for eleven dialogs; when a request arrives, that function turns it into a
 * catalogue key, looks the entry up, builds the dialog and runs it modally. Until installation has
 * run, requests for these dialogs are rejected.
 */
#include <QDialog>
#include <memory>

#include "ui/dialogs/operation_catalogue.h"
#include "ui/dialogs/operation_dlg.h"
#include "ui/dialogs/network_dialogs.h"

namespace tavrin {
namespace {

// The catalogue key of an operation dialog for a request; nullptr when the dialog is not an
// operation dialog of the catalogue.
const char* CatalogueKey(const NetworkDialogRequest& request) {
    // Indexed by ClearListsMode, so the order must follow the enum values: kClearListsRelays is 2
    // and picks "clear-relays".
    static const char* const kClearing[] = {"clear-all", "clear-sensors", "clear-relays",
                                            "clear-passive", "clear-links"};
    const bool sensor = request.deviceKind == kDeviceSensor;
    switch (request.dialog) {
        case NetworkDialog::MeasureControl:
            return "measurement";
        case NetworkDialog::SetTime:
            return "set-time";
        case NetworkDialog::ClearJournal:
            return "clear-journals";
        case NetworkDialog::SetPassword:
            return "set-password";
        case NetworkDialog::ClearLists:
            // The range test keeps a mode outside 0 to 4 from indexing past the array; such a
            // request ends as Rejected.
            return request.mode >= kClearListsAll && request.mode <= kClearListsLinks
                       ? kClearing[request.mode]
                       : nullptr;
        case NetworkDialog::ResetRelays:
            return "reset-relays";
        case NetworkDialog::SensorStatus:
            return "sensor-status";
        case NetworkDialog::SensorCalibration:
            return "calibration";
        case NetworkDialog::DeviceChangeId:
            // Any deviceKind other than kDeviceSensor counts as a relay here and in the removal
            // case.
            return sensor ? "sensor-address" : "relay-address";
        case NetworkDialog::DeviceRemove:
            return sensor ? "sensor-remove" : "relay-remove";
        case NetworkDialog::RelaySettings:
            return "relay-settings";
        default:
            return nullptr;
    }
}

// The view has checked the measurement conditions already, so the dialog is made and run
// directly.
int OpenOperationDialog(QWidget* parent, NetworkDialogRequest& request) {
    const char* key = CatalogueKey(request);
    const OperationDialogEntry* entry = key ? FindOperationDialog(QLatin1String(key)) : nullptr;
    if (entry == nullptr) {
        return QDialog::Rejected;
    }
    // The slot is passed as the entry's index; entries for the whole controller ignore it, so the
    // default of -1 does no harm there.
    std::unique_ptr<OperationDlg> dialog = entry->make(request.address, request.slot, parent);
    return dialog->exec();
}

}  // namespace

void InstallNetworkDialogOpeners() {
    for (NetworkDialog dialog :
         {NetworkDialog::MeasureControl, NetworkDialog::SetTime, NetworkDialog::ClearJournal,
          NetworkDialog::SetPassword, NetworkDialog::ClearLists, NetworkDialog::ResetRelays,
          NetworkDialog::SensorStatus, NetworkDialog::SensorCalibration,
          NetworkDialog::DeviceChangeId, NetworkDialog::DeviceRemove,
          NetworkDialog::RelaySettings}) {
        // Assignment replaces an opener set earlier. A dialog added to this list also needs a case
        // in CatalogueKey, or it is rejected.
        NetworkDialogOpenerFor(dialog) = OpenOperationDialog;
    }
}

}  // namespace tavrin
