/*
 * Asks for confirmation and requests the removal of one device, whose kind chooses both the
 * wording and the poll request.
 */
#include "ui/dialogs/device_remove_dlg.h"

#include "engine/engine.h"

namespace tavrin {

DeviceRemoveDlg::DeviceRemoveDlg(uint8_t address, DeviceRef device, QWidget* parent)
    : OperationDlg(address, QStringLiteral("Удаление"), parent), device_(device) {
    AddQuestion(device_
                    .Pick("Выполнить удаление датчика %1 из таблицы?",
                          "Выполнить удаление реле %1 из таблицы?")
                    .arg(device_.NumberText()));
}

bool DeviceRemoveDlg::SendRequest(const PasswordBytes& password) {
    // The request takes the zero-based index, not the number the operator sees: the relay whose
    // Number() is 5 is sent as index 4.
    return device_.sensor ? engine().Poll().RequestRemoveSensor(Address(), device_.index, password)
                          : engine().Poll().RequestRemoveRelay(Address(), device_.index, password);
}

QString DeviceRemoveDlg::SuccessText() const {
    return device_.Pick("Удаление датчика из таблицы выполнено успешно.",
                        "Удаление реле из таблицы выполнено успешно.");
}

QString DeviceRemoveDlg::FailureText() const {
    return device_.Pick("Удаление датчика не удалось.", "Удаление реле не удалось.");
}

}  // namespace tavrin
