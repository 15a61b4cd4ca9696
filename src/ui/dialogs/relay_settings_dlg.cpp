/*
 * Renames one network relay by editing a copy of its record. CanOpen reads the record from the
 * controller's snapshot and fills the name field, ReadInputs puts the typed name into a copy and
 * reports whether that copy differs, and SendRequest hands the copy to the poll engine with the
 * password. Of the record's fields, this code writes the name alone.
 */
#include "ui/dialogs/relay_settings_dlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "model/text_forms.h"
#include "ui/dialogs/device_name_input.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/platform/control_id.h"

namespace tavrin {
namespace {

QString RelayText(int index) {
    return QString::fromStdString(RelayNumberText(static_cast<unsigned>(index)));
}

}  // namespace

RelaySettingsDlg::RelaySettingsDlg(uint8_t address, int index, QWidget* parent)
    : OperationDlg(address, QStringLiteral("Настройка реле %1").arg(RelayText(index)), parent),
      index_(index),
      name_(new QLineEdit(this)) {
    auto* group = new QGroupBox(QStringLiteral("Общее"), this);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(MakeLine(QStringLiteral("Название реле (не более 8 символов)"), group));
    SetControlId(name_, 1035);
    layout->addWidget(name_);
    Body()->addWidget(group);
}

bool RelaySettingsDlg::CanOpen() {
    // A record that cannot be read or is empty leaves nothing to rename, so opening is refused
    // without a message from here.
    if (!engine().Snapshot(Address()).GetRelayRecord(index_, current_) || current_.IsEmpty()) {
        return false;
    }
    name_->setText(QString::fromStdString(FieldText(current_.name)));
    return true;
}

bool RelaySettingsDlg::ReadInputs() {
    // The sensor dialogs' rules: the name shares the record layout and its reserved byte.
    std::string name;
    if (!TakeDeviceName(this, name_->text(), name)) {
        return false;
    }
    // Each attempt starts again from the record as read, so nothing of an earlier attempt stays in
    // the copy.
    record_ = current_;
    if (name.empty()) {
        // An empty name fills the whole field with 0xFF bytes, not zeros.
        std::memset(record_.name, 0xFF, sizeof record_.name);
    } else {
        StoreFieldText(record_.name, name);
    }
    // An unchanged name gives equal bytes and therefore false, the same result as a refused name.
    return std::memcmp(&record_, &current_, sizeof record_) != 0;
}

bool RelaySettingsDlg::SendRequest(const PasswordBytes& password) {
    return engine().Poll().RequestWriteRelayRecord(Address(), index_, record_, password);
}

QString RelaySettingsDlg::SuccessText() const {
    return QStringLiteral("Изменение настроек реле %1 выполнено успешно.").arg(RelayText(index_));
}

QString RelaySettingsDlg::FailureText() const {
    return QStringLiteral("Изменение настроек реле %1 не удалось.").arg(RelayText(index_));
}

void RelaySettingsDlg::SetInputsEnabled(bool enabled) {
    name_->setEnabled(enabled);
}

}  // namespace tavrin
