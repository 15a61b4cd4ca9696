#pragma once

#include <array>

#include "ui/dialogs/operation_dlg.h"

class QCheckBox;

namespace tavrin {

// "Очистка журналов": clears the chosen journals of the controller.
class ClearJournalDlg : public OperationDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 210;

    explicit ClearJournalDlg(uint8_t address, QWidget* parent = nullptr);

protected:
    bool ReadInputs() override;
    bool SendRequest(const PasswordBytes& password) override;
    QString SuccessText() const override;
    QString FailureText() const override;
    void SetInputsEnabled(bool enabled) override;

private:
    // Events, threshold excesses, measurements.
    std::array<QCheckBox*, 3> journals_{};
    bool hasMeasurementJournal_;
};

}  // namespace tavrin
