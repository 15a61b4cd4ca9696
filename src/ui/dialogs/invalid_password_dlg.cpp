/*
 * Builds the error box for a password the controller turned down: an icon beside one line of text,
 * with the button row below. The constructor does all the work once, taking the wording from the
 * controller's snapshot at that moment, and nothing here updates the box afterwards.
 */
#include "ui/dialogs/invalid_password_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/platform/control_id.h"

namespace tavrin {

InvalidPasswordDlg::InvalidPasswordDlg(uint8_t address, QWidget* parent)
    : ControllerDlg(address, {}, parent) {
    setWindowTitle(QStringLiteral("Ошибка"));
    auto* layout = new QVBoxLayout(this);
    // The layout alone sets the window's size, so it fits whichever message is chosen and the
    // operator can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    icon->setFixedSize(32, 32);
    SetControlId(icon, 1000);
    row->addWidget(icon, 0, Qt::AlignTop);
    QLabel* text = MakeLine(engine().Snapshot(address).passwordEntered
                                ? QStringLiteral("Введен неверный пароль доступа к контроллеру!")
                                : QStringLiteral("Задан неверный пароль в настройках соединения!"),
                            this);
    SetControlId(text, 1001);
    row->addWidget(text, 1, Qt::AlignVCenter);
    layout->addLayout(row);
    layout->addWidget(MakeOkCancelButtons(this, false));
}

}  // namespace tavrin
