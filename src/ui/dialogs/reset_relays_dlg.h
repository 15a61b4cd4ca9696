#pragma once

#include "ui/dialogs/operation_dlg.h"

namespace tavrin {

// "Сброс реле": resets every relay of the controller.
class ResetRelaysDlg : public OperationDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 180;

    explicit ResetRelaysDlg(uint8_t address, QWidget* parent = nullptr);

protected:
    bool SendRequest(const PasswordBytes& password) override;
    QString FailureText() const override;
};

}  // namespace tavrin
