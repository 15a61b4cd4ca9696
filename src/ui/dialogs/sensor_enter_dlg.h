#pragma once

#include <QDate>
#include <QTime>

#include "model/sensor_record.h"
#include "ui/dialogs/sensor_record_dlg.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace tavrin {

class SensorAlarmFields;
struct SensorEntryInput;

// The whole record of a sensor of a compact controller: component, name, serial number,
// calibration date, units, measuring limits, thresholds, relay links and sound. Insert mode
// enters a sensor into a free slot ("Вставка нового датчика"), edit mode changes an installed
// one ("Редактирование установок датчика"); the ID list switches between slots.
//   SensorEnterDlg insert(address, SensorEnterDlg::Mode::Insert, 0, parent);
//   SensorEnterDlg edit(address, SensorEnterDlg::Mode::Edit, slot, parent);
//   dialog.exec();
class SensorEnterDlg final : public SensorRecordDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 203;
    enum class Mode { Insert, Edit };

    // `slot` is the slot shown first in edit mode; insert mode offers the first free one.
    SensorEnterDlg(uint8_t address, Mode mode, int slot = 0, QWidget* parent = nullptr);

protected:
    bool CanOpen() override;
    bool ReadInputs() override;
    void SetInputsEnabled(bool enabled) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    bool FillIdList();
    void LoadSelectedSlot();
    void ShowWorkingRecord();
    void RunPresets();
    // The fields as an input; false (after a message) when a field cannot be stored.
    bool TakeInputs(SensorEntryInput& input);

    Mode mode_;
    SensorRecord asRead_{};
    SensorRecord working_{};
    QDate shownDate_;
    QTime shownTime_;

    QComboBox* id_;
    QPushButton* presets_;
    QLineEdit* cas_;
    QLineEdit* name_;
    QLineEdit* serial_;
    QDateEdit* date_;
    QLineEdit* units_;
    QLineEdit* upper_;
    QLineEdit* lower_;
    SensorAlarmFields* alarm_;
};

}  // namespace tavrin
