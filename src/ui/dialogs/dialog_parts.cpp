/*
 * Builds the common widgets of the dialogs and reports a failed save of the settings. Each widget
 * is created with the given dialog or parent as its Qt parent, which deletes it; callers only
 * place it in a layout.
 */
#include "ui/dialogs/dialog_parts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "config/settings.h"
#include "ui/platform/control_id.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {

QString ProgramCaption() {
    return QString::fromLatin1(kProgramCaption);
}

QDialogButtonBox* MakeOkCancelButtons(QDialog* dialog, bool withCancel) {
    auto* box = new QDialogButtonBox(dialog);
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    SetControlId(ok, 1);
    // The default button is the one Enter presses.
    ok->setDefault(true);
    if (withCancel) {
        QPushButton* cancel =
            box->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
        SetControlId(cancel, 2);
    }
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    // Connected even without a cancel button, when the box has no button of its own that rejects.
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

QLabel* MakeQuestionIcon(QWidget* parent) {
    auto* icon = new QLabel(parent);
    // The icon comes from the parent's style, so the parent must not be null.
    icon->setPixmap(parent->style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    icon->setFixedSize(32, 32);
    SetControlId(icon, 1000);
    return icon;
}

QLabel* MakeText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // QLabel detects rich text by itself otherwise, and a name containing tags would be shown
    // formatted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel* MakeLine(const QString& text, QWidget* parent) {
    QLabel* label = MakeText(text, parent);
    label->setWordWrap(false);
    return label;
}

bool SavedOrReported(bool saved, const Settings& settings, QWidget* parent) {
    if (!saved) {
        ShowError(parent, QStringLiteral("Не удалось сохранить настройки в файл %1.")
                              .arg(QString::fromStdString(settings.filePath.string())));
    }
    // The flag is passed through unchanged, so a caller can test the save and report it in one
    // expression.
    return saved;
}

}  // namespace tavrin
