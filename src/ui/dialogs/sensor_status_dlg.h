#pragma once

#include "ui/dialogs/operation_dlg.h"

class QLabel;

namespace tavrin {

// "Смена статуса": makes a passive sensor active or an active one passive.
class SensorStatusDlg : public OperationDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 177;

    SensorStatusDlg(uint8_t address, int slot, QWidget* parent = nullptr);

protected:
    bool CanOpen() override;
    bool SendRequest(const PasswordBytes& password) override;
    QString SuccessText() const override;
    QString FailureText() const override;

private:
    int slot_;
    bool passive_ = false;
    QLabel* question_;
};

}  // namespace tavrin
