/*
 * Writes the record a derived dialog left in toSend_ to the slot in slot_, and words both outcomes
 * from that same slot and subject_, so a slot changed with SetSlot before sending shows in the
 * request and in the messages alike.
 */
#include "ui/dialogs/sensor_record_dlg.h"

#include "engine/engine.h"
#include "ui/dialogs/sensor_dialog_parts.h"

namespace tavrin {

SensorRecordDlg::SensorRecordDlg(uint8_t address, int slot, const QString& caption,
                                 const QString& subject, QWidget* parent)
    : OperationDlg(address, caption, parent), slot_(slot), subject_(subject) {}

bool SensorRecordDlg::SendRequest(const PasswordBytes& password) {
    return engine().Poll().RequestWriteSensorRecord(Address(), slot_, toSend_, password);
}

QString SensorRecordDlg::SuccessText() const {
    return QStringLiteral("Изменение %1 датчика %2 выполнено успешно.")
        .arg(subject_, SensorNumberString(slot_));
}

QString SensorRecordDlg::FailureText() const {
    return QStringLiteral("Изменение %1 датчика %2 не удалось.")
        .arg(subject_, SensorNumberString(slot_));
}

}  // namespace tavrin
