#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/sensor_record_form.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tavrin {

// The thresholds, relay links and sound options of a sensor, as both sensor dialogs show
// them: threshold 1 with its direction (1037, 1038, "сброс" 1042), threshold 2 (1040,
// "сброс" 1043), the three relay lists (1044..1046, "сброс" 1047..1049) and the two sound
// boxes (1050, 1051). The widgets belong to the dialog; the dialog places them.
class SensorAlarmFields final : public QObject {
public:
    SensorAlarmFields(QWidget* dialog, uint8_t address);

    // Two threshold rows into `grid` from `row` on: label, direction, value, units label
    // (1039, 1041; only `withUnits`), "сброс".
    void AddThresholdRows(QGridLayout* grid, int row, bool withUnits);
    // "Реле" and "Звуковое оповещение (на контроллере)".
    QGroupBox* MakeRelayGroup();
    QGroupBox* MakeSoundGroup();

    void SetUnits(const QString& units);
    // Shows the values; the relay lists offer what the controller has now.
    void Show(const SensorAlarmInput& input);
    SensorAlarmInput Read() const;
    // Every input of the part, held while a request built from them is on its way.
    void SetEnabled(bool enabled);

private:
    void ShowDirection();

    QWidget* dialog_;
    uint8_t address_;
    bool threshold1Lower_ = false;
    QPushButton* direction_;
    QLineEdit* threshold1_;
    QLineEdit* threshold2_;
    std::array<QLabel*, 2> units_{};
    std::array<QComboBox*, 3> relays_{};
    QCheckBox* sound1_;
    QCheckBox* sound2_;
    std::vector<QWidget*> inputs_;  // all of the above and the "сброс" buttons
};

// Asks the questions in order ("Внимание!", Yes/No); false at the first answer but Yes.
bool ConfirmSensorQuestions(QWidget* parent, const std::vector<SensorQuestion>& questions);

// "%02u" of the slot's sensor number.
QString SensorNumberString(int slot);

}  // namespace tavrin
