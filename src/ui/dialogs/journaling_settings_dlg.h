#pragma once

#include <QDialog>
#include <QString>

#include "config/settings.h"

class QCheckBox;
class QLineEdit;

namespace tavrin {

// "Настройки записи": the recording directory and what is recorded. A change is written to
// the settings file at once and sets the settings' restart flag, since recording is only
// configured when the station starts.
class JournalingSettingsDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 197;
    static constexpr const char* kRestartText =
        "Изменены настройки журналирования. Для применения новых настроек требуется перезапуск "
        "приложения. Приложение будет закрыто.";

    explicit JournalingSettingsDlg(Settings& settings, QWidget* parent = nullptr);

    void accept() override;

    // Runs the dialog modally and then the restart check; true when the station must end
    // now (the caller posts its exit message).
    static bool Run(Settings& settings, QWidget* parent);
    // After the dialog: when the settings need a restart, tells the operator; true when the
    // station must end.
    static bool NotifyRestartIfNeeded(const Settings& settings, QWidget* parent);

    // A chosen folder as the edit shows it: trimmed, ending with the path separator.
    static QString FolderText(const QString& chosen);

private:
    void BuildControls();
    void ShowValues(const JournalingSettings& values);
    JournalingSettings ReadValues() const;
    void OnBrowse();

    Settings& settings_;
    QLineEdit* directory_ = nullptr;
    QCheckBox* measurements_ = nullptr;
    QCheckBox* journals_ = nullptr;
    QCheckBox* thresholdJournals_ = nullptr;
    QCheckBox* measurementJournals_ = nullptr;
};

}  // namespace tavrin
