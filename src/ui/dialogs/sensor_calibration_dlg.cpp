/*
 * Takes a measured current in milliamperes and sends it as whole microamperes to calibrate one
 * sensor. ReadInputs parses the text into microamperes_, which SendRequest then passes on, so a
 * successful parse has to come first. The parser is static and works on text alone, without a
 * dialog.
 */
#include "ui/dialogs/sensor_calibration_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "model/text_forms.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/platform/control_id.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {

SensorCalibrationDlg::SensorCalibrationDlg(uint8_t address, int slot, QWidget* parent)
    : OperationDlg(address, QStringLiteral("Калибровка"), parent),
      slot_(slot),
      current_(new QLineEdit(QStringLiteral("20"), this)) {
    AddQuestion(QStringLiteral("Выполнить калибровку датчика %1?")
                    .arg(QString::fromStdString(SensorNumberText(static_cast<unsigned>(slot)))));
    Body()->addWidget(MakeLine(QStringLiteral("Введите измеренное значение тока (мА)"), this));
    SetControlId(current_, 1087);
    Body()->addWidget(current_);
}

bool SensorCalibrationDlg::ParseMicroamperes(const QString& text, uint16_t& microamperes) {
    // Worked out on the digits, not through a double: 4.02 mA is 4020 µA, never 4019.
    static const QRegularExpression kNumber(QStringLiteral("^([+-]?)(\\d{0,6})(?:[.,](\\d*))?$"));
    const QRegularExpressionMatch match = kNumber.match(text.trimmed());
    if (!match.hasMatch()) {
        return false;
    }
    const QString whole = match.captured(2);
    const QString fraction = match.captured(3);
    // The pattern also matches an empty text, a lone sign or a lone separator; none of them holds
    // a digit.
    if (whole.isEmpty() && fraction.isEmpty()) {
        return false;
    }
    // For "4.02" the whole part gives 4000 and "02" is padded to "020", which makes 4020. A
    // missing part counts as 0, so ".5" is 500. Six whole digits at most keep the product within
    // 32 bits.
    const uint32_t value = whole.toUInt() * 1000 + fraction.left(3).leftJustified(3, '0').toUInt();
    // True when a nonzero digit follows the third decimal, a part that the value itself no longer
    // shows.
    const bool beyond = fraction.mid(3).contains(QRegularExpression(QStringLiteral("[1-9]")));
    // "-0.000" passes as zero, but "-0.0001" is refused although its cut value is 0.
    const bool negative = match.captured(1) == QLatin1String("-") && (value != 0 || beyond);
    // "65.5" is accepted and "65.5001" refused, though both cut to 65500; "65.4999" becomes 65499.
    if (negative || value > kMaxMicroamperes || (value == kMaxMicroamperes && beyond)) {
        return false;
    }
    // The limit of 65500 was checked above, so the value fits 16 bits.
    microamperes = static_cast<uint16_t>(value);
    return true;
}

bool SensorCalibrationDlg::ReadInputs() {
    if (!ParseMicroamperes(current_->text(), microamperes_)) {
        ShowError(this, QStringLiteral("Недопустимое значение тока!"));
        return false;
    }
    return true;
}

bool SensorCalibrationDlg::SendRequest(const PasswordBytes& password) {
    return engine().Poll().RequestCalibrateSensor(Address(), slot_, microamperes_, password);
}

QString SensorCalibrationDlg::SuccessText() const {
    return QStringLiteral("Калибровка датчика выполнена успешно.");
}

QString SensorCalibrationDlg::FailureText() const {
    return QStringLiteral("Калибровка датчика не удалась.");
}

void SensorCalibrationDlg::SetInputsEnabled(bool enabled) {
    current_->setEnabled(enabled);
}

}  // namespace tavrin
