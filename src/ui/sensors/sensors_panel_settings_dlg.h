#pragma once

#include <QDialog>

#include "config/settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace tavrin {

// "Настройки панели датчиков": the grid of the sensors panel, its two page periods and
// whether boxes show the threshold-2 value. OK writes the PanelSettings section when
// something changed; the panel takes the values when it next opens.
class SensorsPanelSettingsDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 195;
    enum Control : int {
        IDC_CONFIG = 1060,
        IDC_SWITCH_PERIOD = 1061,
        IDC_ALERT_SWITCH_PERIOD = 1062,
        IDC_SHOW_TLV = 1074,
    };

    explicit SensorsPanelSettingsDlg(Settings& settings, QWidget* parent = nullptr);

    void accept() override;

    // A typed period: its leading decimal number (leading blanks, an optional sign, digits;
    // anything else reads as 0), limited to 1..300.
    static int ParsePeriod(const QString& text);

private:
    Settings& settings_;
    QComboBox* config_ = nullptr;
    QLineEdit* switchPeriod_ = nullptr;
    QLineEdit* alertSwitchPeriod_ = nullptr;
    QCheckBox* showTlv_ = nullptr;
};

}  // namespace tavrin
