#pragma once

#include <cstdint>

class QWidget;

namespace tavrin {

// How the network view opens the sensor dialogs. Both run modally and return the dialog's
// result (QDialog::Accepted once the controller confirmed a change, or when nothing needed
// changing in edit mode).

// "Настройки" or a double click on a sensor: SensorEnterDlg in edit mode on a compact
// controller, SensorSettingsDlg on the 64-sensor model.
int ExecSensorSettings(uint8_t address, int slot, QWidget* parent);
// "Добавить датчик" of the compact controller's panel: SensorEnterDlg in insert mode.
int ExecSensorInsert(uint8_t address, QWidget* parent);

// Plugs the two into the network view's dialog openers.
void InstallSensorDialogs();

}  // namespace tavrin
