#pragma once

#include <cstdint>

#include "ui/dialogs/operation_dlg.h"

class QLineEdit;

namespace tavrin {

// "Калибровка": calibrates a sensor with the current the operator measured, in mA.
class SensorCalibrationDlg : public OperationDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 208;
    static constexpr uint32_t kMaxMicroamperes = 65500;  // 65.5 mA

    SensorCalibrationDlg(uint8_t address, int slot, QWidget* parent = nullptr);

    // A typed current in mA ("4.02" or "4,02") as whole microamperes, further digits cut
    // off; false for anything that is not a number from 0 to 65.5.
    static bool ParseMicroamperes(const QString& text, uint16_t& microamperes);

protected:
    bool ReadInputs() override;
    bool SendRequest(const PasswordBytes& password) override;
    QString SuccessText() const override;
    QString FailureText() const override;
    void SetInputsEnabled(bool enabled) override;

private:
    int slot_;
    QLineEdit* current_;
    uint16_t microamperes_ = 0;
};

}  // namespace tavrin
