#pragma once

#include <QWidget>

class QComboBox;
class QSpinBox;

namespace tavrin {

struct OperationDialogEntry;

// A developer's window that opens any operation dialog on any configured controller, for
// trying the dialogs against a simulated plant before the network view offers them.
class OperationLauncherWindow : public QWidget {
    Q_OBJECT

public:
    explicit OperationLauncherWindow(QWidget* parent = nullptr);

    // Opens the dialog of `key` on the controller as soon as it is ready. The number is the
    // sensor or relay number as shown (sensor 65 is slot 63). False for an unknown key.
    bool OpenWhenReady(const QString& key, uint8_t address, int number);

private:
    void FillControllers();
    void Run(const OperationDialogEntry& entry, uint8_t address, int number);

    QComboBox* controllers_;
    QSpinBox* sensor_;
    QSpinBox* relay_;
};

}  // namespace tavrin
