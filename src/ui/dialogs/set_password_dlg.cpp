/*
 * Takes a new network password typed twice and sends it to the controller. ReadInputs checks the
 * trimmed texts and stores the accepted one in newPassword_, which SendRequest later encodes, so
 * it has to succeed before a request goes out. The password argument of SendRequest is separate
 * from the new one.
 */
#include "ui/dialogs/set_password_dlg.h"

#include <QFormLayout>
#include <QLineEdit>

#include "engine/engine.h"
#include "platform/cp1251.h"
#include "ui/platform/control_id.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {
namespace {

QLineEdit* PasswordEdit(QWidget* parent, int id) {
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    SetControlId(edit, id);
    return edit;
}

}  // namespace

SetPasswordDlg::SetPasswordDlg(uint8_t address, QWidget* parent)
    : OperationDlg(address, QStringLiteral("Смена сетевого пароля"), parent),
      password_(PasswordEdit(this, 1032)),
      repeat_(PasswordEdit(this, 1033)) {
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Новый пароль"), password_);
    form->addRow(QStringLiteral("Повтор пароля"), repeat_);
    Body()->addLayout(form);
}

bool SetPasswordDlg::ReadInputs() {
    const QString typed = password_->text().trimmed();
    const QString repeated = repeat_->text().trimmed();
    // Tested before the comparison, so one empty field ends the attempt silently and not with the
    // mismatch message.
    if (typed.isEmpty() || repeated.isEmpty()) {
        return false;
    }
    if (typed != repeated) {
        ShowError(this, QStringLiteral("Введенный пароль и повтор пароля не совпадают!"));
        return false;
    }
    // Eight characters pass, nine are refused.
    if (typed.size() > kMaxLength) {
        ShowError(this,
                  QStringLiteral("Недопустимый пароль доступа. Длина пароля не должна превышать "
                                 "8 символов."));
        return false;
    }
    newPassword_ = typed;
    return true;
}

bool SetPasswordDlg::SendRequest(const PasswordBytes& password) {
    // A Cyrillic letter takes one byte in CP1251 but two in UTF-8, so eight of them go out as 8
    // bytes, not 16.
    const std::string bytes = Utf8ToCp1251(newPassword_.toStdString());
    return engine().Poll().RequestSetNetworkPassword(
        Address(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), password);
}

QString SetPasswordDlg::SuccessText() const {
    return QStringLiteral("Смена сетевого пароля выполнена успешно.");
}

QString SetPasswordDlg::FailureText() const {
    return QStringLiteral("Смена сетевого пароля не удалась.");
}

void SetPasswordDlg::SetInputsEnabled(bool enabled) {
    password_->setEnabled(enabled);
    repeat_->setEnabled(enabled);
}

}  // namespace tavrin
