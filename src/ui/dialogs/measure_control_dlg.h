#pragma once

#include "ui/dialogs/operation_dlg.h"

namespace tavrin {

// "Измерение": starts measurement when it is stopped, stops it when it runs.
class MeasureControlDlg : public OperationDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 158;

    explicit MeasureControlDlg(uint8_t address, QWidget* parent = nullptr);

protected:
    bool SendRequest(const PasswordBytes& password) override;
    QString OperationWords() const override;
    QString FailureText() const override;
    void OnOperationDone(bool success) override;

private:
    bool stopping_ = false;  // what the request sent asked for
};

}  // namespace tavrin
