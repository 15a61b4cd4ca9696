#pragma once

#include <vector>

#include "ui/dialogs/operation_dlg.h"

class QComboBox;

namespace tavrin {

// "Требуется смена адреса": a sensor was found at a bus address that is no table slot; the
// operator picks a free sensor number and the controller moves the sensor there. Closes with
// OK once the controller has done it.
class SelectChangeIdDlg : public OperationDlg {
    Q_OBJECT

public:
    static constexpr int kNumberList = 1010;

    // `taken`: numbers not to offer (already given to other sensors of this exploration).
    SelectChangeIdDlg(uint8_t address, uint8_t foundAddress, std::vector<uint8_t> taken,
                      QWidget* parent = nullptr);

    // The number the sensor was moved to (after OK).
    uint8_t ChosenNumber() const { return chosen_; }

protected:
    bool CanOpen() override;
    bool ReadInputs() override;
    bool SendRequest(const PasswordBytes& password) override;
    QString FailureText() const override;

private:
    uint8_t foundAddress_;
    std::vector<uint8_t> taken_;
    uint8_t chosen_ = 0;
    QComboBox* numbers_;
};

}  // namespace tavrin
