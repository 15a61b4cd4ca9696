/*
 * Declares an operation dialog that keeps two copies of a relay record, one as read and one as
 * edited, so that an unchanged name can be told from a real change.
 */
#pragma once

#include "model/relay_record.h"
#include "ui/dialogs/operation_dlg.h"

class QLineEdit;

namespace tavrin {

// "Настройка реле %03u": the name of a network relay.
class RelaySettingsDlg : public OperationDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 167;

    RelaySettingsDlg(uint8_t address, int index, QWidget* parent = nullptr);

protected:
    bool CanOpen() override;
    bool ReadInputs() override;
    bool SendRequest(const PasswordBytes& password) override;
    QString SuccessText() const override;
    QString FailureText() const override;
    void SetInputsEnabled(bool enabled) override;

private:
    int index_;
    // Filled by CanOpen and the baseline that ReadInputs compares with.
    RelayRecord current_{};
    RelayRecord record_{};
    QLineEdit* name_;
};

}  // namespace tavrin
