#pragma once

#include "model/sensor_record.h"
#include "ui/dialogs/sensor_record_dlg.h"

class QLabel;
class QLineEdit;

namespace tavrin {

class SensorAlarmFields;

// "Настройка датчика %02u, %s": the name, thresholds, relay links and sound options of one
// sensor of a 64-sensor controller, written as the sensor's whole record once the operator
// changed something. Opened with the controller's address and the sensor's slot:
//   SensorSettingsDlg dialog(address, slot, parent);
//   dialog.exec();
class SensorSettingsDlg final : public SensorRecordDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 169;

    SensorSettingsDlg(uint8_t address, int slot, QWidget* parent = nullptr);

protected:
    bool CanOpen() override;
    bool ReadInputs() override;
    void SetInputsEnabled(bool enabled) override;

private:
    SensorRecord asRead_{};
    QLineEdit* name_;
    QLabel* limit_;
    SensorAlarmFields* alarm_;
};

}  // namespace tavrin
