#pragma once

#include "model/sensor_record.h"
#include "ui/dialogs/controller_dlg.h"

class QComboBox;
class QLabel;

namespace tavrin {

// "Предустановки": fills the component, units, measuring limits, thresholds and direction of
// the caller's working record from a row of the gas table. OK with a row chosen changes the
// record and closes; "Отмена" leaves it as it was.
class SensorsPresetDlg final : public ControllerDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 205;
    static constexpr int kUnitsLabelId = 1600;  // "Единицы измерения: ..."

    SensorsPresetDlg(uint8_t address, SensorRecord& record, QWidget* parent = nullptr);

    void accept() override;

private:
    void ShowUnits(int row);

    SensorRecord& record_;
    QComboBox* component_;
    QLabel* units_ = nullptr;
};

}  // namespace tavrin
