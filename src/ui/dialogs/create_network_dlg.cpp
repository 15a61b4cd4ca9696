/*
 * Asks for confirmation of a new network and sends the request with the state of the check box.
 * The public constructor takes one snapshot and hands it to the private one, so both model flags
 * describe the same moment. Those flags choose the wording and decide whether the box can be
 * changed.
 */
#include "ui/dialogs/create_network_dlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/monitor_context.h"
#include "ui/platform/control_id.h"

namespace tavrin {

CreateNetworkDlg::CreateNetworkDlg(uint8_t address, QWidget* parent)
    : CreateNetworkDlg(address, AppEngine().Snapshot(address), parent) {}

CreateNetworkDlg::CreateNetworkDlg(uint8_t address, const ControllerSnapshot& controller,
                                   QWidget* parent)
    : OperationDlg(address, QStringLiteral("Новая сеть"), parent),
      compact_(controller.IsCompactModel()),
      hasSensors_(controller.HasSensors()) {
    AddQuestion(QStringLiteral("Начать процесс создания новой сети?"));
    QLabel* detail = MakeText(QStringLiteral("Таблицы датчиков и реле будут очищены\nи начат "
                                             "процесс происка новых устройств."),
                              this);
    Body()->addWidget(detail);
    keep_ = new QCheckBox(QStringLiteral("Сохранять пороги и связи датчиков"), this);
    SetControlId(keep_, kKeepSettings);
    keep_->setChecked(true);
    Body()->addWidget(keep_);
    // The compact model is tested first, so its box stays ticked and usable even when HasSensors()
    // is false. Any other model without sensors gets the box cleared and locked.
    if (compact_) {
        setWindowTitle(QStringLiteral("Новая сеть реле"));
        detail->setText(
            QStringLiteral("Таблица реле будет очищена\nи начат процесс происка новых реле."));
        keep_->setText(QStringLiteral("Сохранять внутренние связи датчиков"));
    } else if (!hasSensors_) {
        keep_->setChecked(false);
        keep_->setEnabled(false);
    }
}

bool CreateNetworkDlg::KeepSettings() const {
    return keep_->isChecked();
}

bool CreateNetworkDlg::SendRequest(const PasswordBytes& password) {
    return engine().Poll().RequestNewNetwork(Address(), keep_->isChecked(), password);
}

QString CreateNetworkDlg::FailureText() const {
    return QStringLiteral("Создание новой сети не удалось.");
}

void CreateNetworkDlg::SetInputsEnabled(bool enabled) {
    // Repeats the constructor's rule; with enabled alone, turning the inputs back on would unlock
    // the box on a non-compact model without sensors.
    keep_->setEnabled(enabled && (compact_ || hasSensors_));
}

}  // namespace tavrin
