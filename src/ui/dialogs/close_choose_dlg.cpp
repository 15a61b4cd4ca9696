/*
 * Builds a question with two action buttons and a check box, and keeps the answer for the caller
 * to read afterwards. Both buttons go through Choose, which stores the results and then accepts
 * the dialog. Escape is left to QDialog, which rejects without touching the stored results.
 */
#include "ui/dialogs/close_choose_dlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_parts.h"
#include "ui/platform/control_id.h"

namespace tavrin {
namespace {

QPushButton* MakeChoiceButton(QWidget* parent, int id, const QString& text) {
    auto* button = new QPushButton(text, parent);
    SetControlId(button, id);
    // Enter must not pick an action by accident.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace

CloseChooseDlg::CloseChooseDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(ProgramCaption());
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(MakeQuestionIcon(this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(
        MakeText(QStringLiteral("Выберите действие при закрытии главного окна приложения"), this));
    texts->addWidget(MakeText(
        QStringLiteral("(выбранное действие можно изменить позже в настройках приложения"), this));
    top->addLayout(texts, 1);
    layout->addLayout(top);

    auto* buttons = new QHBoxLayout;
    QPushButton* exitButton = MakeChoiceButton(this, 1001, QStringLiteral("Закрыть приложение"));
    QPushButton* trayButton =
        MakeChoiceButton(this, 1002, QStringLiteral("Свернуть в область уведомлений"));
    buttons->addWidget(exitButton);
    buttons->addWidget(trayButton);
    layout->addLayout(buttons);

    dontAsk_ = new QCheckBox(QStringLiteral("Больше не задавать этот вопрос"), this);
    SetControlId(dontAsk_, 1003);
    layout->addWidget(dontAsk_);

    connect(exitButton, &QPushButton::clicked, this, [this] { Choose(kChoiceExit); });
    connect(trayButton, &QPushButton::clicked, this, [this] { Choose(kChoiceTray); });
}

// A cancelled dialog never gets here, so Choice() still gives its initial kChoiceExit then. The
// caller has to look at the dialog's result before it uses the choice. Both values are stored
// before accept(), so they are final when the dialog ends.
void CloseChooseDlg::Choose(int choice) {
    choice_ = choice;
    dontAskAgain_ = dontAsk_->isChecked() ? 1 : 0;
    accept();
}

// Swallows the main and the keypad Enter wherever the key event reaches the dialog. Other keys
// must go on to QDialog, or Escape would stop closing the window.
void CloseChooseDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();  // no default action here
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace tavrin
