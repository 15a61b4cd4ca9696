/*
 * Lets the operator edit a private copy of one connection entry. The constructor builds the fields
 * and fills them from that copy. accept() reads them into local variables, checks the address, the
 * password length and, in TCP mode, the endpoint, and writes the copy only after every check has
 * passed. A refused OK therefore leaves Entry() as it was.
 */
#include "ui/dialogs/controller_connection_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "platform/cp1251.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/ipv4_edit.h"
#include "ui/platform/control_id.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {
namespace {

// Takes an int so that a number too large for the uint8_t id is refused before it is narrowed: 300
// fails here, while the cast in accept() would turn it into 44.
bool IsControllerAddress(int address) {
    return address >= 1 && address <= 247 && address != 64;
}

// The label goes into column 0 and the edit spans columns 1 to 3 of the same row, so each caller
// needs a row of its own.
QLineEdit* AddEdit(QWidget* parent, QGridLayout* grid, int row, const char* label, int id) {
    grid->addWidget(MakeLine(QString::fromUtf8(label), parent), row, 0);
    auto* edit = new QLineEdit(parent);
    SetControlId(edit, id);
    grid->addWidget(edit, row, 1, 1, 3);  // as wide as the address and port fields together
    return edit;
}

}  // namespace

ControllerConnectionDlg::ControllerConnectionDlg(const ControllerConnection& entry, bool tcpMode,
                                                 QWidget* parent)
    : QDialog(parent), entry_(entry), tcpMode_(tcpMode) {
    setWindowTitle(QStringLiteral("Соединение с контроллером"));
    BuildControls();
    ShowEntry();
}

void ControllerConnectionDlg::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    address_ = AddEdit(this, grid, 0, "Адрес контроллера на шине MODBUS", 1020);
    endpoint_ = AddEndpointFields(this, grid, 1,
                                  QStringLiteral("IP адрес соединения с контроллером"), 1069, 1070);
    title_ = AddEdit(this, grid, 2, "Название контроллера*", 1021);
    password_ = AddEdit(this, grid, 3, "Пароль доступа**", 1022);
    password_->setEchoMode(QLineEdit::Password);
    layout->addLayout(grid);
    // The notes wrap to the width of the fields instead of widening the dialog.
    for (const QString& note :
         {QStringLiteral("* используется для отображения в интерфейсе приложения"),
          QStringLiteral("** используется для изменения настроек контроллера; если не задан, то "
                         "пароль будет запрошен у пользователя при необходимости")}) {
        QLabel* text = MakeText(note, this);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(text);
    }
    layout->addWidget(MakeOkCancelButtons(this));
    setMinimumWidth(460);
}

void ControllerConnectionDlg::ShowEntry() {
    endpoint_.SetEnabled(tcpMode_);
    // An entry whose id is out of range, such as 0, leaves the field blank instead of showing a
    // number that OK would refuse.
    if (IsControllerAddress(entry_.id)) {
        address_->setText(QString::number(entry_.id));
    }
    title_->setText(QString::fromStdString(entry_.title));
    // setText also resets the field's modified flag, which accept() relies on to tell an untouched
    // password from a typed one.
    password_->setText(QString::fromStdString(entry_.phrase));
    if (tcpMode_) {
        endpoint_.Show(entry_.ip, entry_.port);
    }
}

void ControllerConnectionDlg::accept() {
    const int address = DecimalValue(address_->text());
    const std::string title = title_->text().trimmed().toStdString();
    const std::string password = password_->text().trimmed().toStdString();
    if (!IsControllerAddress(address)) {
        ShowError(this, QStringLiteral("Недопустимый адрес контроллера. Адрес должен быть в "
                                       "диапазоне от 1 до 247, исключая 64."));
        return;
    }
    // The limit is in characters: a Cyrillic letter is one character, two bytes of UTF-8.
    if (Utf8Length(password) > kMaxPasswordCharacters) {
        ShowError(this, QStringLiteral("Недопустимый пароль доступа. Длина пароля не должна "
                                       "превышать 8 символов."));
        return;
    }
    // Starting from the stored endpoint means that serial mode, which skips ReadEndpoint, writes
    // the same ip and port back and does not lose them.
    uint32_t ip = entry_.ip;
    uint16_t port = entry_.port;
    if (tcpMode_ && !ReadEndpoint(this, endpoint_, ip, port)) {
        return;
    }
    // Nothing below can refuse any more, so the entry changes as a whole. The cast loses nothing
    // because the address is already known to be within 1 to 247.
    entry_.id = static_cast<uint8_t>(address);
    entry_.title = title;
    if (password_->isModified()) {
        entry_.sealedPhrase.clear();  // typed again: sealed afresh, even to the same text
    }
    entry_.phrase = password;
    entry_.ip = ip;
    entry_.port = port;
    QDialog::accept();
}

}  // namespace tavrin
