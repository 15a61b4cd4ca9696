#pragma once

#include <cstdint>

class QWidget;

namespace tavrin {

// The controller panel's network commands, each the whole sequence of dialogs it takes.

// "Новая сеть": the sensor table as it is now is kept, CreateNetworkDlg clears the tables,
// then ExploreNetworkDlg rebuilds them (restoring the settings of sensors found again when
// the operator asked for it).
void RunNewNetwork(QWidget* parent, uint8_t address);
// "Добавить устройства" / "Добавить реле": UpdateNetworkDlg, then ExploreNetworkDlg adding
// what is missing from the tables.
void RunAddDevices(QWidget* parent, uint8_t address);
// "Диагностика": DiagNetworkDlg.
void RunNetworkDiagnostics(QWidget* parent, uint8_t address);

}  // namespace tavrin
