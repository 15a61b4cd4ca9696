/*
 * Keeps a twice-typed password between its check and its sending.
 */
#pragma once

#include "ui/dialogs/operation_dlg.h"

class QLineEdit;

namespace tavrin {

// "Смена сетевого пароля": the controller's new access password, typed twice.
class SetPasswordDlg : public OperationDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 163;
    // Counted after trimming; the message in ReadInputs spells out the same 8 and has to change
    // with it.
    static constexpr int kMaxLength = 8;

    explicit SetPasswordDlg(uint8_t address, QWidget* parent = nullptr);

protected:
    bool ReadInputs() override;
    bool SendRequest(const PasswordBytes& password) override;
    QString SuccessText() const override;
    QString FailureText() const override;
    void SetInputsEnabled(bool enabled) override;

private:
    QLineEdit* password_;
    QLineEdit* repeat_;
    // Empty until ReadInputs accepts a pair.
    QString newPassword_;
};

}  // namespace tavrin
