#pragma once

#include <QDialog>

namespace tavrin {

// "Подтвердите закрытие приложения": OK or Cancel.
class ExitConfirmDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 134;

    explicit ExitConfirmDlg(QWidget* parent = nullptr);
};

}  // namespace tavrin
