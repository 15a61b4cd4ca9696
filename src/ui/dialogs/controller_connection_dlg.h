#pragma once

#include <QDialog>

#include "config/settings.h"
#include "ui/dialogs/connection_dialog_parts.h"

class QLineEdit;

namespace tavrin {

// "Соединение с контроллером": one entry of the connection list (address, and in TCP mode
// the endpoint, name and access password). OK checks the values and keeps the dialog open,
// with a message, until they are usable.
class ControllerConnectionDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 144;
    static constexpr int kMaxPasswordCharacters = 8;

    ControllerConnectionDlg(const ControllerConnection& entry, bool tcpMode,
                            QWidget* parent = nullptr);

    // The entry as confirmed (the one given until OK succeeded).
    const ControllerConnection& Entry() const { return entry_; }

    void accept() override;

private:
    void BuildControls();
    void ShowEntry();

    ControllerConnection entry_;
    bool tcpMode_;
    QLineEdit* address_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLineEdit* password_ = nullptr;
    EndpointFields endpoint_;
};

}  // namespace tavrin
