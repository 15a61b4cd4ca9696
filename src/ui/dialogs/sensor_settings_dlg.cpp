/*
 * Edits one sensor's settings by way of its whole record. CanOpen loads asRead_ from the engine's
 * snapshot and fills the fields from it; ReadInputs applies the fields to a copy, puts its
 * questions to the operator and hands the result to the base class for sending. asRead_ stays
 * unchanged in between, as the starting point of the new record and the measure of whether
 * anything was edited.
 */
#include "ui/dialogs/sensor_settings_dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "model/sensor_record_form.h"
#include "model/text_forms.h"
#include "ui/dialogs/device_name_input.h"
#include "ui/dialogs/sensor_dialog_parts.h"
#include "ui/platform/control_id.h"

namespace tavrin {

SensorSettingsDlg::SensorSettingsDlg(uint8_t address, int slot, QWidget* parent)
    : SensorRecordDlg(address, slot, QString(), QStringLiteral("настроек"), parent) {
    // Created before the groups because the threshold rows, the relay group and the sound group
    // below all come from it.
    alarm_ = new SensorAlarmFields(this, address);

    auto* general = new QGroupBox(QStringLiteral("Общее"), this);
    auto* generalColumn = new QVBoxLayout(general);
    generalColumn->addWidget(
        new QLabel(QStringLiteral("Название датчика (не более 8 символов)"), general));
    name_ = new QLineEdit(general);
    SetControlId(name_, 1035);
    generalColumn->addWidget(name_);

    auto* thresholds = new QGroupBox(QStringLiteral("Пороги"), this);
    auto* grid = new QGridLayout(thresholds);
    alarm_->AddThresholdRows(grid, 0, true);
    limit_ = new QLabel(thresholds);
    SetControlId(limit_, 1036);
    grid->addWidget(limit_, 2, 0, 1, -1);
    grid->setColumnStretch(2, 1);

    Body()->addWidget(general);
    Body()->addWidget(thresholds);
    Body()->addWidget(alarm_->MakeRelayGroup());
    Body()->addWidget(alarm_->MakeSoundGroup());
}

bool SensorSettingsDlg::CanOpen() {
    // An empty slot has no settings to edit (its record would stay empty whatever is sent).
    if (!engine().Snapshot(Address()).GetSensorRecord(Slot(), asRead_) || asRead_.IsEmpty()) {
        return false;
    }
    setWindowTitle(
        QStringLiteral("Настройка датчика %1, %2")
            .arg(SensorNumberString(Slot()), QString::fromStdString(ComponentText(asRead_))));
    const QString units = QString::fromStdString(UnitText(asRead_)).trimmed();
    alarm_->SetUnits(units);
    // Without a stored range there is no number to show, so the label is hidden instead of filled.
    if (IsNotSet(asRead_.range)) {
        limit_->hide();
    } else {
        const QString limit = QString::fromStdString(ReadingForm(asRead_.range)).trimmed();
        limit_->setText(QStringLiteral("(предел измерения датчика %1 %2)").arg(limit, units));
    }
    const SensorSettingsInput shown = SensorSettingsOf(asRead_);
    name_->setText(QString::fromStdString(shown.name));
    alarm_->Show(shown.alarm);
    return true;
}

bool SensorSettingsDlg::ReadInputs() {
    SensorSettingsInput input;
    if (!TakeDeviceName(this, name_->text(), input.name)) {
        return false;
    }
    input.alarm = alarm_->Read();
    // Building on the record as read carries over the fields this form does not edit, since the
    // slot is written whole.
    SensorRecord built = asRead_;
    ApplySensorSettings(built, input);
    if (!ConfirmSensorQuestions(this, LimitQuestions(built))) {
        return false;
    }
    // An unedited form ends here without a message and hands nothing over for sending; missing
    // thresholds are asked about only for a changed record.
    if (SameRecord(built, asRead_)) {
        return false;
    }
    if (!ConfirmSensorQuestions(this, MissingThresholdQuestions(built))) {
        return false;
    }
    SetRecordToSend(built);
    return true;
}

void SensorSettingsDlg::SetInputsEnabled(bool enabled) {
    name_->setEnabled(enabled);
    alarm_->SetEnabled(enabled);
}

}  // namespace tavrin
