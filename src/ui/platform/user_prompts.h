#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace tavrin {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageResult { Ok, Cancel, Yes, No };

// Everything that asks the operator something outside the station's own windows. The
// program uses the system's implementation; tests install one that answers and records.
class IUserPrompts {
public:
    virtual ~IUserPrompts() = default;
    virtual MessageResult MessageBox(QWidget* parent, const QString& caption, const QString& text,
                                     MessageIcon icon, MessageButtons buttons) = 0;
    // The chosen file path, empty when cancelled. A name typed without a suffix gets
    // defaultSuffix before the dialog checks whether the file exists, so the question about
    // replacing it is asked for the file that will be written.
    virtual QString SaveFileName(QWidget* parent, const QString& title,
                                 const QString& suggestedName, const QString& filter,
                                 const QString& defaultSuffix) = 0;
    // An existing file chosen to be read, empty when cancelled.
    virtual QString OpenFileName(QWidget* parent, const QString& title, const QString& startPath,
                                 const QString& filter) = 0;
    // The chosen directory, empty when cancelled.
    virtual QString ChooseFolder(QWidget* parent, const QString& title,
                                 const QString& startDirectory) = 0;
    // Opens a web or mail link with the desktop's handler.
    virtual bool OpenLink(const QUrl& url) = 0;
};

// QMessageBox, QFileDialog and QDesktopServices.
IUserPrompts& SystemPrompts();

// The prompts in use; SetUserPrompts(nullptr) goes back to the system's.
IUserPrompts& UserPrompts();
void SetUserPrompts(IUserPrompts* prompts);

// Installs prompts for a scope (tests) and puts the previous ones back.
class ScopedUserPrompts {
public:
    explicit ScopedUserPrompts(IUserPrompts& prompts);
    ~ScopedUserPrompts();
    ScopedUserPrompts(const ScopedUserPrompts&) = delete;
    ScopedUserPrompts& operator=(const ScopedUserPrompts&) = delete;

private:
    IUserPrompts* previous_;
};

// The one message box of the station.
MessageResult ShowMessageBox(QWidget* parent, const QString& caption, const QString& text,
                             MessageIcon icon, MessageButtons buttons = MessageButtons::Ok);
// The station's three usual boxes: "Ошибка!" with the error icon, "Внимание!" with the
// warning icon, "Выполнено" with the information icon; OK only.
void ShowError(QWidget* parent, const QString& text);
void ShowWarning(QWidget* parent, const QString& text);
void ShowSuccess(QWidget* parent, const QString& text);

QString GetSaveFileName(QWidget* parent, const QString& title, const QString& suggestedName,
                        const QString& filter, const QString& defaultSuffix = QString());
QString GetOpenFileName(QWidget* parent, const QString& title, const QString& startPath,
                        const QString& filter);
QString ChooseFolder(QWidget* parent, const QString& title, const QString& startDirectory);
bool OpenLink(const QUrl& url);

}  // namespace tavrin
