/*
 * Confirms with one question, then sends the PC's time to the controller; there are no fields to
 * read.
 */
#include "ui/dialogs/set_time_dlg.h"

#include <QDateTime>

#include "engine/engine.h"

namespace tavrin {

SetTimeDlg::SetTimeDlg(uint8_t address, QWidget* parent)
    : OperationDlg(address, QStringLiteral("Коррекция времени"), parent) {
    AddQuestion(QStringLiteral("Выполнить установку времени контроллера по часам ПК?"));
}

bool SetTimeDlg::SendRequest(const PasswordBytes& password) {
    // Seconds since 1970 in UTC, so the PC's time zone setting does not change the value sent.
    return engine().Poll().RequestSetClock(Address(), QDateTime::currentSecsSinceEpoch(), password);
}

QString SetTimeDlg::SuccessText() const {
    return QStringLiteral("Коррекция времени контроллера выполнена успешно.");
}

QString SetTimeDlg::FailureText() const {
    return QStringLiteral("Коррекция времени контроллера не удалась.");
}

}  // namespace tavrin
