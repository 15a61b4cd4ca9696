/*
 * Puts the question icon beside the text and the OK and Cancel buttons below; the answer is the
 * dialog's result, and acting on it is left to the caller.
 */
#include "ui/dialogs/exit_confirm_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_parts.h"

namespace tavrin {

ExitConfirmDlg::ExitConfirmDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(ProgramCaption());
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(MakeQuestionIcon(this), 0, Qt::AlignTop);
    top->addWidget(MakeText(QStringLiteral("Подтвердите закрытие приложения"), this), 1);
    layout->addLayout(top);
    layout->addWidget(MakeOkCancelButtons(this));
}

}  // namespace tavrin
