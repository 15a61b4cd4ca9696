#pragma once

#include "ui/dialogs/operation_dlg.h"

class QCheckBox;

namespace tavrin {

struct ControllerSnapshot;

// "Новая сеть" ("Новая сеть реле" on the 8-sensor model): confirms, then has the controller
// clear its tables. Closes with OK once it has; the exploration follows.
class CreateNetworkDlg : public OperationDlg {
    Q_OBJECT

public:
    static constexpr int kKeepSettings = 1020;

    explicit CreateNetworkDlg(uint8_t address, QWidget* parent = nullptr);

    // The check box: sensors found again keep their thresholds, links and names.
    bool KeepSettings() const;

protected:
    bool SendRequest(const PasswordBytes& password) override;
    QString FailureText() const override;
    void SetInputsEnabled(bool enabled) override;

private:
    CreateNetworkDlg(uint8_t address, const ControllerSnapshot& controller, QWidget* parent);

    bool compact_;
    bool hasSensors_;
    QCheckBox* keep_;
};

}  // namespace tavrin
