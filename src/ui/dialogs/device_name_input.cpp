/*
 * Cleans and checks text typed for a controller record, stopping at the first failed check with an
 * error box that says why.
 */
#include "ui/dialogs/device_name_input.h"

#include "model/sensor_record_form.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {

bool TakeDeviceName(QWidget* parent, const QString& typed, std::string& name) {
    // `name` is overwritten before the checks, so after false it holds the cleaned but rejected
    // text.
    name = CleanSensorName(typed.toStdString());
    if (!SensorNameFits(name)) {
        ShowError(parent, QStringLiteral("Длина названия не должна превышать 8 символов!"));
        return false;
    }
    return CheckFieldStart(parent, QString::fromStdString(name), QStringLiteral("Название"));
}

bool CheckFieldStart(QWidget* parent, const QString& text, const QString& field) {
    if (StartsWithReservedByte(text.toStdString())) {
        ShowError(parent, QStringLiteral("%1 не может начинаться с буквы \"я\".").arg(field));
        return false;
    }
    return true;
}

}  // namespace tavrin
