#pragma once

#include "model/sensor_record.h"
#include "ui/dialogs/operation_dlg.h"

class QLabel;
class QLineEdit;

namespace tavrin {

class SensorAlarmFields;

// "Настройка датчика %02u, %s": the name, thresholds, relay links and sound options of one
// sensor of a 64-sensor controller, written as the sensor's whole record once the operator
// changed something. Opened with the controller's address and the sensor's slot:
//   SensorSettingsDlg dialog(address, slot, parent);
//   dialog.exec();
class SensorSettingsDlg final : public OperationDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 169;

    SensorSettingsDlg(uint8_t address, int slot, QWidget* parent = nullptr);

protected:
    bool CanOpen() override;
    bool ReadInputs() override;
    bool SendRequest(const PasswordBytes& password) override;
    QString SuccessText() const override;
    QString FailureText() const override;

private:
    int slot_;
    SensorRecord asRead_{};
    SensorRecord toSend_{};
    QLineEdit* name_;
    QLabel* limit_;
    SensorAlarmFields* alarm_;
};

}  // namespace tavrin
