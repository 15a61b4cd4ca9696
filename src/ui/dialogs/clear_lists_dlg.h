#pragma once

#include "ui/dialogs/operation_dlg.h"

namespace tavrin {

// "Удаление": clears the controller's device lists, its passive sensors or its sensor-relay
// links, by mode.
class ClearListsDlg : public OperationDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 182;

    enum Mode { kAll = 0, kSensors = 1, kRelays = 2, kPassiveSensors = 3, kLinks = 4 };

    ClearListsDlg(uint8_t address, Mode mode, QWidget* parent = nullptr);

protected:
    bool CanOpen() override;
    bool SendRequest(const PasswordBytes& password) override;
    QString SuccessText() const override;
    QString FailureText() const override;

private:
    Mode mode_;
};

}  // namespace tavrin
