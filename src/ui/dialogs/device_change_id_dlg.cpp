/*
 * Offers the free numbers for a sensor or a relay and asks the controller to move the device to
 * the chosen one. CanOpen fills the list and refuses to open when it is empty. ReadInputs stores
 * the choice in newNumber_, which SendRequest passes on, so ReadInputs has to run first.
 */
#include "ui/dialogs/device_change_id_dlg.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "model/relay_record.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/platform/control_id.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {
namespace {

// Relay numbers the controller reserves: never offered as a new address.
constexpr bool IsReservedRelayNumber(unsigned number) {
    return number == 64 || number == 246;
}

}  // namespace

DeviceChangeIdDlg::DeviceChangeIdDlg(uint8_t address, DeviceRef device, QWidget* parent)
    : OperationDlg(address, QStringLiteral("Смена адреса"), parent),
      device_(device),
      numbers_(new QComboBox(this)) {
    AddQuestion(device_
                    .Pick("Выполнить смену сетевого адреса датчика %1?",
                          "Выполнить смену сетевого адреса реле %1?")
                    .arg(device_.NumberText()));
    Body()->addWidget(MakeLine(QStringLiteral("Укажите новый сетевой адрес"), this));
    SetControlId(numbers_, 1052);
    Body()->addWidget(numbers_);
}

bool DeviceChangeIdDlg::FillFreeNumbers() {
    // Emptied first so that filling again does not list a number twice.
    numbers_->clear();
    const ControllerSnapshot controller = engine().Snapshot(Address());
    if (device_.sensor) {
        // Only the slots this controller model has.
        const int slotCount = controller.GetSensorCount();
        for (int slot = 0; slot < slotCount; ++slot) {
            // The device's own slot is left out too, as long as the snapshot shows it installed.
            if (!controller.IsSensorInstalled(slot)) {
                const DeviceRef free = DeviceRef::Sensor(slot);
                numbers_->addItem(free.NumberText(), free.Number());
            }
        }
    } else {
        for (int index = 0; index < kMaxRelays; ++index) {
            const DeviceRef free = DeviceRef::Relay(index);
            // The reserved check works on the relay's number, while IsRelayInstalled takes its
            // index, so the two arguments must not be swapped.
            if (!IsReservedRelayNumber(free.Number()) && !controller.IsRelayInstalled(index)) {
                numbers_->addItem(free.NumberText(), free.Number());
            }
        }
    }
    // Index -1 means no selection, which ReadInputs turns into a refusal; otherwise the first free
    // number is preselected.
    numbers_->setCurrentIndex(numbers_->count() > 0 ? 0 : -1);
    return numbers_->count() > 0;
}

bool DeviceChangeIdDlg::CanOpen() {
    if (!FillFreeNumbers()) {
        ShowWarning(this, QStringLiteral("Нет свободного адреса для смены!"));
        return false;
    }
    return true;
}

bool DeviceChangeIdDlg::ReadInputs() {
    if (numbers_->currentIndex() < 0) {
        return false;
    }
    // The number comes from the item's data, not its displayed text, so the format of NumberText()
    // does not matter here.
    newNumber_ = numbers_->currentData().toInt();
    // Choosing the present number is refused, because the request would change nothing. That can
    // occur only if the snapshot did not show the device as installed.
    return newNumber_ != static_cast<int>(device_.Number());
}

bool DeviceChangeIdDlg::SendRequest(const PasswordBytes& password) {
    // The device to move is given by its index, but the target by its number, as stored in the
    // list. Sensors and relays have separate requests taking the same arguments.
    return device_.sensor ? engine().Poll().RequestChangeSensorAddress(Address(), device_.index,
                                                                       newNumber_, password)
                          : engine().Poll().RequestChangeRelayAddress(Address(), device_.index,
                                                                      newNumber_, password);
}

QString DeviceChangeIdDlg::SuccessText() const {
    return device_.Pick("Смена сетевого адреса датчика выполнена успешно.",
                        "Смена сетевого адреса реле выполнена успешно.");
}

QString DeviceChangeIdDlg::FailureText() const {
    return device_.Pick("Смена сетевого адреса датчика не удалась.",
                        "Смена сетевого адреса реле не удалась.");
}

void DeviceChangeIdDlg::SetInputsEnabled(bool enabled) {
    numbers_->setEnabled(enabled);
}

}  // namespace tavrin
