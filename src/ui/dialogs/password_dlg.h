#pragma once

#include "ui/dialogs/controller_dlg.h"

class QLineEdit;

namespace tavrin {

// "Требуется ввод пароля": the access password of one controller. OK with a text hands its
// first 8 characters to the Engine as the typed password and closes; an empty text does
// nothing.
class PasswordDlg : public ControllerDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 152;
    static constexpr int kMaxPasswordLength = 8;

    explicit PasswordDlg(uint8_t address, QWidget* parent = nullptr);

    void accept() override;

private:
    QLineEdit* password_;
};

}  // namespace tavrin
