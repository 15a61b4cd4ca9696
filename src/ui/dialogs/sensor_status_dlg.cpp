/*
 * Offers to flip a sensor between passive and active. CanOpen returns false for a slot with no
 * record or an empty one, and otherwise words the question from the state in the snapshot. The
 * request names only the slot, not the wanted state.
 */
#include "ui/dialogs/sensor_status_dlg.h"

#include <QLabel>

#include "engine/engine.h"
#include "model/text_forms.h"

namespace tavrin {

SensorStatusDlg::SensorStatusDlg(uint8_t address, int slot, QWidget* parent)
    : OperationDlg(address, QStringLiteral("Смена статуса"), parent),
      slot_(slot),
      question_(AddQuestion(QString())) {}

bool SensorStatusDlg::CanOpen() {
    SensorRecord record{};
    if (!engine().Snapshot(Address()).GetSensorRecord(slot_, record) || record.IsEmpty()) {
        return false;
    }
    // Keeps the state from before the toggle, so the success text names the opposite one: true
    // asks to make the sensor active and later reports it as made active.
    passive_ = record.IsPassive();
    const QString number = QString::fromStdString(SensorNumberText(static_cast<unsigned>(slot_)));
    question_->setText(passive_ ? QStringLiteral("Сделать датчик %1 активным?").arg(number)
                                : QStringLiteral("Сделать датчик %1 пассивным?").arg(number));
    return true;
}

bool SensorStatusDlg::SendRequest(const PasswordBytes& password) {
    return engine().Poll().RequestToggleSensorPassive(Address(), slot_, password);
}

QString SensorStatusDlg::SuccessText() const {
    return passive_ ? QStringLiteral("Датчик сделан активным.")
                    : QStringLiteral("Датчик сделан пассивным.");
}

QString SensorStatusDlg::FailureText() const {
    return QStringLiteral("Смена статуса датчика не удалась.");
}

}  // namespace tavrin
