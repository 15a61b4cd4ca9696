/*
 * Routes the questions put to the operator through one replaceable IUserPrompts object. The free
 * functions ask UserPrompts() for the current object at each call and forward to it, so a
 * replacement takes effect from the next call on. While g_prompts is null, the Qt implementation
 * QtPrompts answers. ShowError, ShowWarning and ShowSuccess add a fixed caption and icon and end
 * in the same MessageBox call.
 */
#include "ui/platform/user_prompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <array>
#include <atomic>

namespace tavrin {
namespace {

// Ties a Qt button to its label and to the answer it stands for. MessageBox walks the table twice:
// before the box opens to set the labels, and afterwards to translate the answer.
struct ButtonText {
    QMessageBox::StandardButton button;
    const char* text;
    MessageResult result;
};

// Texts set here so the boxes read the same whatever Qt translations are installed.
constexpr std::array kButtons = {
    ButtonText{QMessageBox::Ok, "OK", MessageResult::Ok},
    ButtonText{QMessageBox::Cancel, "Отмена", MessageResult::Cancel},
    ButtonText{QMessageBox::Yes, "Да", MessageResult::Yes},
    ButtonText{QMessageBox::No, "Нет", MessageResult::No},
};

QMessageBox::StandardButtons ButtonsOf(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok:
            return QMessageBox::Ok;
        case MessageButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MessageButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case MessageButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    // Reached only by a value outside the enumerators; the box then still has a button to close
    // it.
    return QMessageBox::Ok;
}

QMessageBox::Icon IconOf(MessageIcon icon) {
    // Indexed by the numeric value of MessageIcon, so the order must follow that enum: Error is 3
    // and picks Critical. The index is not checked, so a new enumerator needs an entry here too.
    constexpr std::array kIcons = {QMessageBox::NoIcon, QMessageBox::Information,
                                   QMessageBox::Warning, QMessageBox::Critical,
                                   QMessageBox::Question};
    return kIcons[static_cast<size_t>(icon)];
}

// Closing the box without a button counts as its escape answer.
MessageResult EscapeResult(MessageButtons buttons) {
    return buttons == MessageButtons::Ok      ? MessageResult::Ok
           : buttons == MessageButtons::YesNo ? MessageResult::No
                                              : MessageResult::Cancel;
}

class QtPrompts final : public IUserPrompts {
public:
    MessageResult MessageBox(QWidget* parent, const QString& caption, const QString& text,
                             MessageIcon icon, MessageButtons buttons) override {
        QMessageBox box(IconOf(icon), caption, text, ButtonsOf(buttons), parent);
        for (const ButtonText& b : kButtons) {
            // button() gives null for a standard button this box does not have, so only those
            // chosen by ButtonsOf are relabelled.
            if (QAbstractButton* button = box.button(b.button)) {
                button->setText(QString::fromUtf8(b.text));
            }
        }
        // Runs a nested event loop until the box closes, so timers and posted events of the
        // station are still handled meanwhile.
        const int answer = box.exec();
        for (const ButtonText& b : kButtons) {
            if (answer == b.button) {
                return b.result;
            }
        }
        // No table row matched the answer: YesNo then counts as No, and YesNoCancel as Cancel.
        return EscapeResult(buttons);
    }

    QString SaveFileName(QWidget* parent, const QString& title, const QString& suggestedName,
                         const QString& filter, const QString& defaultSuffix) override {
        // Built as an object because the static getSaveFileName offers no way to set a default
        // suffix.
        QFileDialog dialog(parent, title, suggestedName, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // AnyFile accepts a name that does not exist yet, which a new file needs.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(defaultSuffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return {};
        }
        return dialog.selectedFiles().constFirst();
    }

    QString OpenFileName(QWidget* parent, const QString& title, const QString& startPath,
                         const QString& filter) override {
        // Cancelling gives a null string, which isEmpty() also reports as empty.
        return QFileDialog::getOpenFileName(parent, title, startPath, filter);
    }

    QString ChooseFolder(QWidget* parent, const QString& title,
                         const QString& startDirectory) override {
        return QFileDialog::getExistingDirectory(parent, title, startDirectory,
                                                 QFileDialog::ShowDirsOnly);
    }

    // True means that the request was handed to the desktop, not that the page or mail program
    // really opened.
    bool OpenLink(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

// Not owned: whoever installs prompts must keep them alive until they are replaced. Null stands
// for the system's.
std::atomic<IUserPrompts*> g_prompts{nullptr};

}  // namespace

IUserPrompts& SystemPrompts() {
    // Built on first use and kept until the program ends, so the returned reference can be held.
    static QtPrompts prompts;
    return prompts;
}

IUserPrompts& UserPrompts() {
    // Loaded once into a local, so a change from another thread between the test and the
    // dereference cannot turn it null.
    IUserPrompts* prompts = g_prompts.load();
    return prompts ? *prompts : SystemPrompts();
}

void SetUserPrompts(IUserPrompts* prompts) {
    g_prompts = prompts;
}

// The exchange installs the new prompts and fetches the old ones in one step. Scopes nest: with A
// installed and then B, the end of B brings back A, and the end of A what was there before. They
// must therefore end in reverse order.
ScopedUserPrompts::ScopedUserPrompts(IUserPrompts& prompts)
    : previous_(g_prompts.exchange(&prompts)) {}

ScopedUserPrompts::~ScopedUserPrompts() {
    g_prompts = previous_;
}

MessageResult ShowMessageBox(QWidget* parent, const QString& caption, const QString& text,
                             MessageIcon icon, MessageButtons buttons) {
    return UserPrompts().MessageBox(parent, caption, text, icon, buttons);
}

void ShowError(QWidget* parent, const QString& text) {
    // The result is dropped because the default buttons leave OK as the single answer.
    ShowMessageBox(parent, QStringLiteral("Ошибка!"), text, MessageIcon::Error);
}

void ShowWarning(QWidget* parent, const QString& text) {
    ShowMessageBox(parent, QStringLiteral("Внимание!"), text, MessageIcon::Warning);
}

void ShowSuccess(QWidget* parent, const QString& text) {
    ShowMessageBox(parent, QStringLiteral("Выполнено"), text, MessageIcon::Information);
}

QString GetSaveFileName(QWidget* parent, const QString& title, const QString& suggestedName,
                        const QString& filter, const QString& defaultSuffix) {
    return UserPrompts().SaveFileName(parent, title, suggestedName, filter, defaultSuffix);
}

QString GetOpenFileName(QWidget* parent, const QString& title, const QString& startPath,
                        const QString& filter) {
    return UserPrompts().OpenFileName(parent, title, startPath, filter);
}

QString ChooseFolder(QWidget* parent, const QString& title, const QString& startDirectory) {
    return UserPrompts().ChooseFolder(parent, title, startDirectory);
}

bool OpenLink(const QUrl& url) {
    return UserPrompts().OpenLink(url);
}

}  // namespace tavrin
