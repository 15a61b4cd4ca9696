#pragma once

#include "ui/dialogs/controller_dlg.h"

namespace tavrin {

// "Ошибка": the controller refused the password, the typed one or the one of the connection
// settings. OK closes.
class InvalidPasswordDlg : public ControllerDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 156;

    explicit InvalidPasswordDlg(uint8_t address, QWidget* parent = nullptr);

protected:
    bool FollowsLink() const override { return false; }
};

}  // namespace tavrin
