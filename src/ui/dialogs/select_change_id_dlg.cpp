/*
 * Moves a found sensor to a free number chosen from a list. CanOpen builds the list from the
 * controller's current sensor table less the numbers in taken_, and refuses to open when none is
 * left. ReadInputs stores the choice in chosen_, which SendRequest passes on together with the
 * address the sensor was found at.
 */
#include "ui/dialogs/select_change_id_dlg.h"

#include <QComboBox>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "engine/network_exploration.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/platform/control_id.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {

SelectChangeIdDlg::SelectChangeIdDlg(uint8_t address, uint8_t foundAddress,
                                     std::vector<uint8_t> taken, QWidget* parent)
    : OperationDlg(address, QStringLiteral("Требуется смена адреса"), parent),
      foundAddress_(foundAddress),
      taken_(std::move(taken)) {
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setFixedSize(32, 32);
    row->addWidget(icon, 0, Qt::AlignTop);
    // The address is padded to three digits: 7 is shown as "007".
    QLabel* text = MakeText(QStringLiteral("Для добавления датчика %1 требуется сменить адрес")
                                .arg(foundAddress_, 3, 10, QLatin1Char('0')),
                            this);
    text->setWordWrap(false);
    row->addWidget(text, 1, Qt::AlignVCenter);
    Body()->addLayout(row);
    Body()->addWidget(MakeText(QStringLiteral("Укажите новый сетевой адрес"), this));
    numbers_ = new QComboBox(this);
    SetControlId(numbers_, kNumberList);
    Body()->addWidget(numbers_);
}

bool SelectChangeIdDlg::CanOpen() {
    for (uint8_t number :
         FreeSensorNumbers(ReadSensorTable(engine().Snapshot(Address())), taken_)) {
        // The text is padded, so 5 reads "05", while the item data keeps the plain number that
        // ReadInputs takes back.
        numbers_->addItem(QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')), number);
    }
    if (numbers_->count() == 0) {
        ShowWarning(this, QStringLiteral("Нет свободного адреса для смены у датчика %1!")
                              .arg(foundAddress_, 3, 10, QLatin1Char('0')));
        return false;
    }
    numbers_->setCurrentIndex(0);
    return true;
}

bool SelectChangeIdDlg::ReadInputs() {
    if (numbers_->currentIndex() < 0) {
        return false;
    }
    const auto number = static_cast<uint8_t>(numbers_->currentData().toUInt());
    // Moving the sensor to the address it already has would change nothing, so such a choice is
    // turned down here without a message.
    if (number == foundAddress_) {
        return false;
    }
    // This is set before the controller has answered, so the value stands for a finished move only
    // once the dialog has ended with OK.
    chosen_ = number;
    return true;
}

bool SelectChangeIdDlg::SendRequest(const PasswordBytes& password) {
    return engine().Poll().RequestReassignFoundDevice(Address(), foundAddress_, chosen_, password);
}

QString SelectChangeIdDlg::FailureText() const {
    return QStringLiteral("Смена сетевого адреса датчика не удалась.");
}

}  // namespace tavrin
