#pragma once

#include "ui/dialogs/device_ref.h"
#include "ui/dialogs/operation_dlg.h"

namespace tavrin {

// "Удаление": removes a sensor or a network relay from the controller's table.
class DeviceRemoveDlg : public OperationDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 173;

    DeviceRemoveDlg(uint8_t address, DeviceRef device, QWidget* parent = nullptr);

protected:
    bool SendRequest(const PasswordBytes& password) override;
    QString SuccessText() const override;
    QString FailureText() const override;

private:
    DeviceRef device_;
};

}  // namespace tavrin
