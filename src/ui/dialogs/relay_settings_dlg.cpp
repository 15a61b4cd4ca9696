#include "ui/dialogs/relay_settings_dlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cstring>

#include "engine/engine.h"
#include "model/text_forms.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/platform/control_id.h"
#include "ui/platform/user_prompts.h"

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
    if (!engine().GetRelayRecord(Address(), index_, current_) || current_.IsEmpty()) {
        return false;
    }
    name_->setText(QString::fromStdString(FieldText(current_.name)));
    return true;
}

bool RelaySettingsDlg::MakeRecord(const RelayRecord& current, const QString& typed,
                                  RelayRecord& record) {
    QString name = typed.trimmed();
    name.remove(QLatin1Char(';'));
    if (name.size() > kMaxNameLength) {
        return false;
    }
    record = current;
    if (name.isEmpty()) {
        std::memset(record.name, 0xFF, sizeof record.name);
    } else {
        StoreFieldText(record.name, name.toStdString());
    }
    return true;
}

bool RelaySettingsDlg::ReadInputs() {
    if (!MakeRecord(current_, name_->text(), record_)) {
        ShowError(this, QStringLiteral("Длина названия не должна превышать 8 символов!"));
        return false;
    }
    return std::memcmp(&record_, &current_, sizeof record_) != 0;
}

bool RelaySettingsDlg::SendRequest(const PasswordBytes& password) {
    return engine().RequestWriteRelayRecord(Address(), index_, record_, password);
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
