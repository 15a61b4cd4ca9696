/*
 * Holds the table of operation dialogs and runs them from it. Small templates give dialogs with
 * different constructors one common factory signature, so a caller needs just an entry, an address
 * and an index. Lookup by key returns a pointer into the table, and the run function tests the
 * entry's measurement condition before it calls the factory.
 */
#include "ui/dialogs/operation_catalogue.h"

#include <QDialog>

#include "engine/engine.h"
#include "ui/dialogs/clear_journal_dlg.h"
#include "ui/dialogs/clear_lists_dlg.h"
#include "ui/dialogs/device_change_id_dlg.h"
#include "ui/dialogs/device_remove_dlg.h"
#include "ui/dialogs/measure_control_dlg.h"
#include "ui/dialogs/relay_settings_dlg.h"
#include "ui/dialogs/reset_relays_dlg.h"
#include "ui/dialogs/sensor_calibration_dlg.h"
#include "ui/dialogs/sensor_status_dlg.h"
#include "ui/dialogs/set_password_dlg.h"
#include "ui/dialogs/set_time_dlg.h"
#include "ui/monitor_context.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {
namespace {

using Device = OperationDialogEntry::Device;
using Measurement = OperationDialogEntry::Measurement;

// Factory for dialogs that concern the whole controller; the index is accepted to fit the common
// signature and dropped.
template <class Dlg>
auto Controller() {
    return [](uint8_t address, int, QWidget* parent) -> std::unique_ptr<OperationDlg> {
        return std::make_unique<Dlg>(address, parent);
    };
}

// Factory for dialogs whose constructor takes the plain index. Whether it means a sensor slot or a
// relay index follows from the entry's device, so the two must agree.
template <class Dlg>
auto WithIndex() {
    return [](uint8_t address, int index, QWidget* parent) -> std::unique_ptr<OperationDlg> {
        return std::make_unique<Dlg>(address, index, parent);
    };
}

// Factory for dialogs that serve both device kinds. The flag is fixed at compile time and decides
// how the index is wrapped: index 3 becomes DeviceRef::Sensor(3) with true and DeviceRef::Relay(3)
// with false. It must match the entry's device field.
template <class Dlg, bool Sensor>
auto OnDevice() {
    return [](uint8_t address, int index, QWidget* parent) -> std::unique_ptr<OperationDlg> {
        return std::make_unique<Dlg>(
            address, Sensor ? DeviceRef::Sensor(index) : DeviceRef::Relay(index), parent);
    };
}

// The mode is a template argument, so one dialog class yields five entries whose factories capture
// nothing.
template <ClearListsDlg::Mode Mode>
auto Clearing() {
    return [](uint8_t address, int, QWidget* parent) -> std::unique_ptr<OperationDlg> {
        return std::make_unique<ClearListsDlg>(address, Mode, parent);
    };
}

}  // namespace

const std::vector<OperationDialogEntry>& OperationDialogCatalogue() {
    // Built on the first call and not changed afterwards, so pointers and references to entries
    // stay valid until the program exits. FindOperationDialog and the launcher's button handlers
    // rely on that. The order here is also the order of the launcher's buttons within each device
    // group.
    static const std::vector<OperationDialogEntry> entries = {
        {"measurement", "Запуск / останов измерения", Device::None, Measurement::Any,
         Controller<MeasureControlDlg>()},
        {"set-time", "Коррекция времени", Device::None, Measurement::Any, Controller<SetTimeDlg>()},
        {"set-password", "Смена сетевого пароля", Device::None, Measurement::Any,
         Controller<SetPasswordDlg>()},
        {"clear-all", "Удалить: Все", Device::None, Measurement::Any,
         Clearing<ClearListsDlg::kAll>()},
        {"clear-sensors", "Удалить: Датчики", Device::None, Measurement::Any,
         Clearing<ClearListsDlg::kSensors>()},
        {"clear-relays", "Удалить: Реле", Device::None, Measurement::Any,
         Clearing<ClearListsDlg::kRelays>()},
        {"clear-passive", "Удалить пассивные", Device::None, Measurement::Any,
         Clearing<ClearListsDlg::kPassiveSensors>()},
        {"clear-links", "Удалить связи", Device::None, Measurement::Any,
         Clearing<ClearListsDlg::kLinks>()},
        {"reset-relays", "Сбросить реле", Device::None, Measurement::Any,
         Controller<ResetRelaysDlg>()},
        {"clear-journals", "Очистка журналов", Device::None, Measurement::Any,
         Controller<ClearJournalDlg>()},
        {"sensor-status", "Сделать датчик пассивным / активным", Device::Sensor, Measurement::Any,
         WithIndex<SensorStatusDlg>()},
        {"sensor-address", "Сменить адрес датчика", Device::Sensor, Measurement::Stopped,
         OnDevice<DeviceChangeIdDlg, true>()},
        {"sensor-remove", "Удалить датчик", Device::Sensor, Measurement::Any,
         OnDevice<DeviceRemoveDlg, true>()},
        {"calibration", "Калибровка", Device::Sensor, Measurement::Running,
         WithIndex<SensorCalibrationDlg>()},
        {"relay-settings", "Настройка реле", Device::Relay, Measurement::Any,
         WithIndex<RelaySettingsDlg>()},
        {"relay-address", "Сменить адрес реле", Device::Relay, Measurement::Stopped,
         OnDevice<DeviceChangeIdDlg, false>()},
        {"relay-remove", "Удалить реле", Device::Relay, Measurement::Any,
         OnDevice<DeviceRemoveDlg, false>()},
    };
    return entries;
}

const OperationDialogEntry* FindOperationDialog(const QString& key) {
    for (const OperationDialogEntry& entry : OperationDialogCatalogue()) {
        // The match is exact and case-sensitive, and the first entry wins, so a duplicate key
        // would hide the later entry.
        if (key == QLatin1String(entry.key)) {
            return &entry;
        }
    }
    return nullptr;
}

int RunOperationDialog(const OperationDialogEntry& entry, uint8_t address, int index,
                       QWidget* parent) {
    // Read once, so both tests below judge the same state. It is not read again after the dialog
    // opens.
    const bool running = AppEngine().Snapshot(address).IsMeasurementRunning();
    // The warning speaks of changing an address because just the two address entries need Stopped;
    // another entry with that need would show the same text. The Running warning is tied to
    // calibration in the same way.
    if (entry.needs == Measurement::Stopped && running) {
        ShowWarning(parent,
                    QStringLiteral("Для смены адреса устройства требуется остановить измерения!"));
        return QDialog::Rejected;
    }
    if (entry.needs == Measurement::Running && !running) {
        ShowWarning(parent,
                    QStringLiteral("Для проведения калибровки требуется запустить измерения!"));
        return QDialog::Rejected;
    }
    // The pointer owns the dialog even though it has a parent: it is destroyed on return instead
    // of staying with the parent window.
    std::unique_ptr<OperationDlg> dialog = entry.make(address, index, parent);
    return dialog->exec();
}

}  // namespace tavrin
