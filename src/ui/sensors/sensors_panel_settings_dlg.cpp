/*
 * Shows the stored panel settings in a form and writes them back on OK. The constructor builds the
 * controls before it fills them from the settings; accept() collects them into a new PanelSettings
 * and closes the dialog only if saving succeeds. Cancelling therefore leaves the settings
 * untouched.
 */
#include "ui/sensors/sensors_panel_settings_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/dialogs/dialog_parts.h"
#include "ui/platform/control_id.h"
#include "ui/sensors/sensors_panel_geometry.h"

namespace tavrin {

SensorsPanelSettingsDlg::SensorsPanelSettingsDlg(Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setWindowTitle(QStringLiteral("Настройки панели датчиков"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    config_ = new QComboBox(this);
    SetControlId(config_, IDC_CONFIG);
    // Items are added in table order, so an item's index is the configuration number that accept()
    // stores.
    for (const PanelConfiguration& c : kPanelConfigurations) {
        config_->addItem(QString::fromLatin1(c.label));
    }
    form->addRow(QStringLiteral("Конфигурация панели"), config_);

    switchPeriod_ = new QLineEdit(this);
    SetControlId(switchPeriod_, IDC_SWITCH_PERIOD);
    form->addRow(QStringLiteral("Период переключения страниц (сек)"), switchPeriod_);
    alertSwitchPeriod_ = new QLineEdit(this);
    SetControlId(alertSwitchPeriod_, IDC_ALERT_SWITCH_PERIOD);
    form->addRow(QStringLiteral("Период переключения страниц при тревоге (сек)"),
                 alertSwitchPeriod_);

    showTlv_ = new QCheckBox(QStringLiteral("Отображать значение ПДК"), this);
    SetControlId(showTlv_, IDC_SHOW_TLV);
    layout->addWidget(showTlv_);
    layout->addWidget(MakeOkCancelButtons(this));

    const PanelSettings& values = settings_.Panel();
    // An index outside the table would leave the box without a selection, and accept() would then
    // read -1.
    config_->setCurrentIndex(ValidPanelConfig(values.panelConfig));
    switchPeriod_->setText(QString::number(values.switchPeriod));
    alertSwitchPeriod_->setText(QString::number(values.alertSwitchPeriod));
    showTlv_->setChecked(values.showTlv != 0);
}

// Parsing stops at the first character that does not fit, so " +45 s" gives 45. Text without
// digits gives 0, which is raised to 1, as is "-5"; "2500" is cut to 300.
int SensorsPanelSettingsDlg::ParsePeriod(const QString& text) {
    qsizetype pos = 0;
    // The range from tab to carriage return also covers line feed, vertical tab and form feed.
    while (pos < text.size() && (text[pos] == u' ' || (text[pos] >= u'\t' && text[pos] <= u'\r'))) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    // Only the range 1..300 matters, so a long run of digits saturates rather than wraps.
    long long value = 0;
    for (; pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9'; ++pos) {
        // The cap also keeps the result within int for the cast below.
        value = std::min(value * 10 + (text[pos].unicode() - u'0'), 1000000LL);
    }
    return ClampPanelPeriod(static_cast<int>(negative ? -value : value));
}

// Typed periods are limited only here, without a message. After a failed save the base accept() is
// not called, so the dialog stays open with the input intact.
void SensorsPanelSettingsDlg::accept() {
    PanelSettings values;
    values.panelConfig = config_->currentIndex();
    values.switchPeriod = ParsePeriod(switchPeriod_->text());
    values.alertSwitchPeriod = ParsePeriod(alertSwitchPeriod_->text());
    values.showTlv = showTlv_->isChecked() ? 1 : 0;
    // Writes only when something differs.
    if (SavedOrReported(settings_.SavePanelSettings(values), settings_, this)) {
        QDialog::accept();
    }
}

}  // namespace tavrin
