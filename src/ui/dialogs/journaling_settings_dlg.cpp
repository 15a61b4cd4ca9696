/*
 * Lets the operator edit the recording section of the settings and reports when the change needs a
 * restart. The constructor fills the controls from the settings, and accept reads them back and
 * saves them in one step, so Cancel leaves the settings untouched. The static Run is the whole
 * sequence: dialog first, then the restart check, which looks at the flag in the settings and not
 * at how the dialog was closed.
 */
#include "ui/dialogs/journaling_settings_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_parts.h"
#include "ui/platform/control_id.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {
namespace {

QCheckBox* AddCheckBox(QWidget* parent, QVBoxLayout* layout, int id, const char* text) {
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    SetControlId(box, id);
    layout->addWidget(box);
    return box;
}

// The settings keep switches as integers: a stored value other than 0 checks the box, and a
// checked box is read back as 1.
int Flag(const QCheckBox* box) {
    return box->isChecked() ? 1 : 0;
}

}  // namespace

JournalingSettingsDlg::JournalingSettingsDlg(Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setWindowTitle(QStringLiteral("Настройки записи"));
    BuildControls();
    ShowValues(settings_.Journaling());
}

void JournalingSettingsDlg::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeText(
        QStringLiteral("Директория сохранения (не задано - в директорию приложения)"), this));
    auto* row = new QHBoxLayout;
    directory_ = new QLineEdit(this);
    SetControlId(directory_, 1062);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    SetControlId(browse, 1063);
    // Push buttons in a QDialog are auto-default, so without this Enter in the directory edit
    // could open the folder chooser.
    browse->setAutoDefault(false);
    row->addWidget(directory_, 1);
    row->addWidget(browse);
    layout->addLayout(row);

    measurements_ = AddCheckBox(this, layout, 1064, "Сохранять показания датчиков");
    journals_ = AddCheckBox(this, layout, 1065, "Сохранять журнал событий");
    thresholdJournals_ = AddCheckBox(this, layout, 1066, "Сохранять журнал порогов");
    measurementJournals_ = AddCheckBox(this, layout, 1067, "Сохранять журнал измерений");
    layout->addWidget(MakeOkCancelButtons(this));
    setMinimumWidth(420);

    connect(browse, &QPushButton::clicked, this, &JournalingSettingsDlg::OnBrowse);
}

void JournalingSettingsDlg::ShowValues(const JournalingSettings& values) {
    directory_->setText(QString::fromStdString(values.recordingPath));
    measurements_->setChecked(values.recordMeasurements != 0);
    journals_->setChecked(values.recordJournals != 0);
    thresholdJournals_->setChecked(values.recordThresholdJournals != 0);
    measurementJournals_->setChecked(values.recordMeasurementJournals != 0);
}

JournalingSettings JournalingSettingsDlg::ReadValues() const {
    JournalingSettings values;
    // Only trimmed: the trailing slash is added to a folder picked with the browse button, while a
    // typed path keeps its own ending.
    values.recordingPath = directory_->text().trimmed().toStdString();
    values.recordMeasurements = Flag(measurements_);
    values.recordJournals = Flag(journals_);
    values.recordThresholdJournals = Flag(thresholdJournals_);
    values.recordMeasurementJournals = Flag(measurementJournals_);
    return values;
}

QString JournalingSettingsDlg::FolderText(const QString& chosen) {
    QString text = chosen.trimmed();
    // "/data" becomes "/data/", and "/data/" stays as it is.
    if (!text.endsWith(QLatin1Char('/'))) {
        text += QLatin1Char('/');
    }
    return text;
}

void JournalingSettingsDlg::OnBrowse() {
    const QString chosen = ChooseFolder(this, QStringLiteral("Выбор директории сохранения"),
                                        directory_->text().trimmed());
    // An empty result leaves the edit alone; passed on, it would come out of FolderText as a bare
    // "/".
    if (!chosen.isEmpty()) {
        directory_->setText(FolderText(chosen));
    }
}

void JournalingSettingsDlg::accept() {
    // Writes and sets the restart flag only when the directory (case counts) or a switch
    // differs.
    if (SavedOrReported(settings_.SaveJournalingSettings(ReadValues()), settings_, this)) {
        // Reached only when the save counts as done; otherwise the dialog stays open with the
        // operator's values still in it.
        QDialog::accept();
    }
}

bool JournalingSettingsDlg::NotifyRestartIfNeeded(const Settings& settings, QWidget* parent) {
    // The flag may have been set before this dialog was opened, and then even a cancelled dialog
    // ends in the message and true.
    if (!settings.restartRequired) {
        return false;
    }
    ShowMessageBox(parent, QStringLiteral("Внимание!"), QString::fromUtf8(kRestartText),
                   MessageIcon::Information);
    return true;
}

bool JournalingSettingsDlg::Run(Settings& settings, QWidget* parent) {
    {
        // The inner scope destroys the dialog before the restart message appears. The result of
        // exec is not needed, since accept has already saved any change.
        JournalingSettingsDlg dialog(settings, parent);
        dialog.exec();
    }
    return NotifyRestartIfNeeded(settings, parent);
}

}  // namespace tavrin
