#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/sensor_record.h"

class QWidget;

namespace tavrin {

// The dialogs the network view opens. Each is run through one opener, so the view does not
// depend on how a dialog is built and a dialog's own code plugs itself in with one line.
enum class NetworkDialog {
    MeasureControl,     // MeasureControlDlg
    SetTime,            // SetTimeDlg
    ClearJournal,       // ClearJournalDlg, all three boxes clear
    SetPassword,        // SetPasswordDlg
    Diagnostics,        // DiagNetworkDlg
    CreateNetwork,      // CreateNetworkDlg; keepLinks in and out
    UpdateNetwork,      // UpdateNetworkDlg
    ExploreNetwork,     // ExploreNetworkDlg in `mode` with savedRecords
    SensorEnterInsert,  // SensorEnterDlg inserting a sensor
    SensorEnterEdit,    // SensorEnterDlg on `slot` (compact controllers)
    SensorSettings,     // SensorSettingsDlg on `slot`
    SensorStatus,       // SensorStatusDlg on `slot`
    SensorCalibration,  // SensorCalibrationDlg on `slot`
    DeviceChangeId,     // DeviceChangeIdDlg for `deviceKind`, `slot`
    DeviceRemove,       // DeviceRemoveDlg for `deviceKind`, `slot`
    ClearLists,         // ClearListsDlg in `mode`
    ResetRelays,        // ResetRelaysDlg
    RelaySettings,      // RelaySettingsDlg on `slot`
};

// Device kinds of the address change and removal dialogs.
enum NetworkDeviceKind : int { kDeviceRelay = 0, kDeviceSensor = 1 };

// Modes of ClearListsDlg.
enum ClearListsMode : int {
    kClearListsAll = 0,
    kClearListsSensors = 1,
    kClearListsRelays = 2,
    kClearListsPassive = 3,
    kClearListsLinks = 4,
};

// Modes of ExploreNetworkDlg.
enum ExploreMode : int { kExploreNew = 0, kExploreNewKeepingLinks = 1, kExploreAdd = 2 };

struct NetworkDialogRequest {
    NetworkDialog dialog = NetworkDialog::MeasureControl;
    uint8_t address = 0;
    int slot = -1;
    int deviceKind = kDeviceSensor;
    int mode = 0;
    // CreateNetworkDlg: the option "Сохранять внутренние связи датчиков", set on the way in,
    // the operator's choice on the way out.
    bool keepLinks = true;
    // ExploreNetworkDlg: the sensor records saved before a new network (64 slots).
    std::vector<SensorRecord> savedRecords;
};

// Runs the dialog modally for the request and returns its result (QDialog::Accepted or
// Rejected).
using NetworkDialogOpener = std::function<int(QWidget* parent, NetworkDialogRequest& request)>;

// The opener of a dialog; empty until the dialog's code installs one.
NetworkDialogOpener& NetworkDialogOpenerFor(NetworkDialog dialog);

// Runs the request's dialog; Rejected when it has no opener.
int OpenNetworkDialog(QWidget* parent, NetworkDialogRequest& request);
int OpenNetworkDialog(QWidget* parent, NetworkDialog dialog, uint8_t address, int slot = -1,
                      int deviceKind = kDeviceSensor, int mode = 0);

// Installs the openers of the device operation dialogs. The sensor settings and entry
// dialogs and the exploration and diagnostics dialogs install theirs where they are built.
void InstallNetworkDialogOpeners();

}  // namespace tavrin
