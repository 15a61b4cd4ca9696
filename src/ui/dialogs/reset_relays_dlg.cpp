/*
 * Asks one yes-or-no question and passes a reset of the relays, with the password, to the poll
 * engine; it has no inputs of its own to read or check.
 */
#include "ui/dialogs/reset_relays_dlg.h"

#include "engine/engine.h"

namespace tavrin {

ResetRelaysDlg::ResetRelaysDlg(uint8_t address, QWidget* parent)
    : OperationDlg(address, QStringLiteral("Сброс реле"), parent) {
    AddQuestion(QStringLiteral("Выполнить сброс всех реле?"));
}

bool ResetRelaysDlg::SendRequest(const PasswordBytes& password) {
    return engine().Poll().RequestResetRelays(Address(), password);
}

QString ResetRelaysDlg::FailureText() const {
    return QStringLiteral("Сброс реле не удался.");
}

}  // namespace tavrin
