#pragma once

#include "ui/dialogs/operation_dlg.h"

namespace tavrin {

// "Коррекция времени": sets the controller's clock from the PC's, read after the password.
class SetTimeDlg : public OperationDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 161;

    explicit SetTimeDlg(uint8_t address, QWidget* parent = nullptr);

protected:
    bool SendRequest(const PasswordBytes& password) override;
    QString SuccessText() const override;
    QString FailureText() const override;
};

}  // namespace tavrin
