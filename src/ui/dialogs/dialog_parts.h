#pragma once

#include <QString>

class QDialog;
class QDialogButtonBox;
class QLabel;
class QWidget;

namespace tavrin {

// The program's caption (title of its windows, the close dialogs and the tray tooltip).
inline constexpr const char* kProgramCaption = "Tavrin Monitor";
QString ProgramCaption();

// Pieces every dialog of the station is built from, so they look and behave alike.

// "OK" (control 1) and, when wanted, "Отмена" (control 2) wired to accept and reject.
QDialogButtonBox* MakeOkCancelButtons(QDialog* dialog, bool withCancel = true);

// The system question icon, 32 x 32, as control 1000.
QLabel* MakeQuestionIcon(QWidget* parent);

// A static text that wraps and never shows markup.
QLabel* MakeText(const QString& text, QWidget* parent);
// A one-line static text: the dialog grows to fit it rather than wrapping it.
QLabel* MakeLine(const QString& text, QWidget* parent);

class Settings;

// After a save of the settings: false (and an error box naming the file) when the file could
// not be written, so the dialog stays open with the operator's values.
bool SavedOrReported(bool saved, const Settings& settings, QWidget* parent);

}  // namespace tavrin
