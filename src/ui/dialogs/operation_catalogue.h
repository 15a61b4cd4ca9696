#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace tavrin {

class OperationDlg;

// Every operation dialog by a short key, with what it needs to open: the device it is about
// and the measurement state its operation requires.
struct OperationDialogEntry {
    enum class Device { None, Sensor, Relay };
    enum class Measurement { Any, Stopped, Running };

    const char* key;    // "set-time", "relay-remove", ...
    const char* title;  // the command that opens it
    Device device;
    Measurement needs;
    // index: the sensor slot or relay index (unused without a device).
    std::function<std::unique_ptr<OperationDlg>(uint8_t address, int index, QWidget* parent)> make;
};

const std::vector<OperationDialogEntry>& OperationDialogCatalogue();
const OperationDialogEntry* FindOperationDialog(const QString& key);

// Checks the entry's measurement condition (a warning when it is not met), then runs its
// dialog modally. The dialog's result, or Rejected when it did not open.
int RunOperationDialog(const OperationDialogEntry& entry, uint8_t address, int index,
                       QWidget* parent);

}  // namespace tavrin
