#pragma once

#include <QDialog>

#include "config/settings.h"

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QSpinBox;

namespace tavrin {

// "Общие настройки": what the station does at start-up, on alarms and when the main window is
// closed, how long the station journal keeps its entries and how far a reading must move
// before trends store it. OK writes the CommonSettings section when something changed; the
// values act at once.
class CommonSettingsDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 142;

    explicit CommonSettingsDlg(Settings& settings, QWidget* parent = nullptr);

    void accept() override;

    // The close-behaviour button for the settings (0 ask, 1 exit with confirmation, 2 tray),
    // and the settings a button stands for; "ask" keeps the previous ExitOnClose.
    static int CloseBehaviourOf(const CommonSettings& values);
    static void ApplyCloseBehaviour(int button, CommonSettings& values);

private:
    void BuildControls();
    void ShowValues(const CommonSettings& values);

    Settings& settings_;
    QButtonGroup* startup_ = nullptr;
    QButtonGroup* closeBehaviour_ = nullptr;
    QCheckBox* openOnAlarm_ = nullptr;
    QCheckBox* soundOnAlarm_ = nullptr;
    QSpinBox* historyDays_ = nullptr;
    QDoubleSpinBox* trendDeadBand_ = nullptr;  // percent of the range, the setting's tenths
};

}  // namespace tavrin
