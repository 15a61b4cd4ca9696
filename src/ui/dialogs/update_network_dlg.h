#pragma once

#include "ui/dialogs/controller_dlg.h"

namespace tavrin {

// "Добавить устройства" ("Добавить реле" on the 8-sensor model): confirms a search for
// devices missing from the tables; the exploration follows an OK.
class UpdateNetworkDlg : public ControllerDlg {
    Q_OBJECT

public:
    explicit UpdateNetworkDlg(uint8_t address, QWidget* parent = nullptr);
};

}  // namespace tavrin
