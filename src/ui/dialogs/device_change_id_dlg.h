#pragma once

#include "ui/dialogs/device_ref.h"
#include "ui/dialogs/operation_dlg.h"

class QComboBox;

namespace tavrin {

// "Смена адреса": moves a sensor or a network relay to a free number of the controller.
class DeviceChangeIdDlg : public OperationDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 175;

    DeviceChangeIdDlg(uint8_t address, DeviceRef device, QWidget* parent = nullptr);

protected:
    bool CanOpen() override;
    bool ReadInputs() override;
    bool SendRequest(const PasswordBytes& password) override;
    QString SuccessText() const override;
    QString FailureText() const override;
    void SetInputsEnabled(bool enabled) override;

private:
    // Fills the list with the free numbers; false when there is none.
    bool FillFreeNumbers();

    DeviceRef device_;
    QComboBox* numbers_;
    int newNumber_ = 0;
};

}  // namespace tavrin
