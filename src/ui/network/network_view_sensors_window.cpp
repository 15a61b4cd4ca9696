/*
 * Adapts the shared device panel to a controller's sensors: menus, per-slot commands, presence
 * checks and export lines. The controller model decides which menu is offered and which settings
 * dialog opens, and the measurement state decides whether an address change or a calibration may
 * start. Choosing a row rewords the status command in both menus to fit that sensor.
 */
#include "ui/network/network_view_sensors_window.h"

#include <QAction>

#include "engine/notification_ids.h"
#include "model/text_forms.h"
#include "ui/dialogs/network_dialogs.h"
#include "ui/draw/view_drop_down_button.h"
#include "ui/monitor_context.h"
#include "ui/network/network_menus.h"
#include "ui/network/network_sensors_list_window.h"
#include "ui/platform/user_prompts.h"
#include "ui/trends_host.h"

namespace tavrin {

NetworkViewSensorsWindow::NetworkViewSensorsWindow(QWidget* parent, const QRect& rect,
                                                   uint8_t address)
    : NetworkDevicePanel(parent, rect, address, QStringLiteral("Таблица датчиков")),
      sensorsList_(new NetworkSensorsListWindow(this, address)) {
    Attach(sensorsList_, NOTIFY_SENSOR_TABLE);
}

const MenuEntries& NetworkViewSensorsWindow::OperationsMenu() const {
    return AppEngine().Snapshot(Address()).IsCompactModel() ? CompactSensorMenu() : SensorMenu();
}

MenuEntries NetworkViewSensorsWindow::ContextMenuEntries() const {
    // This is a copy, so the trend entry is added to the context menu alone and the menu behind
    // OperationsMenu keeps its contents.
    MenuEntries entries = OperationsMenu();
    if (TrendsAvailable()) {
        entries.push_back(MenuEntry::Separator());
        entries.push_back(MenuEntry::Item(ID_SENSOR_TREND, QStringLiteral("Тренд")));
    }
    return entries;
}

void NetworkViewSensorsWindow::OnSlotCommand(int command, int slot) {
    // One snapshot is taken before the switch, so the model and measurement checks judge the state
    // at the moment the command arrived.
    const ControllerSnapshot controller = AppEngine().Snapshot(Address());
    const uint8_t address = Address();
    switch (command) {
        case ID_DEVICE_SETTINGS:
            OpenNetworkDialog(this,
                              controller.IsCompactModel() ? NetworkDialog::SensorEnterEdit
                                                          : NetworkDialog::SensorSettings,
                              address, slot);
            break;
        case ID_SENSOR_STATUS:
            OpenNetworkDialog(this, NetworkDialog::SensorStatus, address, slot);
            break;
        case ID_SENSOR_CHANGE_ID:
            // An address change is refused while measurements run; calibration below has the
            // opposite condition and is refused while they are stopped.
            if (controller.IsMeasurementRunning()) {
                ShowWarning(this, QStringLiteral("Для смены адреса устройства требуется "
                                                 "остановить измерения!"));
            } else {
                OpenNetworkDialog(this, NetworkDialog::DeviceChangeId, address, slot,
                                  kDeviceSensor);
            }
            break;
        case ID_SENSOR_REMOVE:
            OpenNetworkDialog(this, NetworkDialog::DeviceRemove, address, slot, kDeviceSensor);
            break;
        case ID_SENSOR_TREND:
            // The trend request takes a list of sensor numbers, not slots, so the slot is
            // converted and passed as a list of one.
            OpenTrends({address, {SensorNumber(static_cast<unsigned>(slot))}});
            break;
        case ID_SENSOR_CALIBRATION:
            if (controller.IsMeasurementRunning()) {
                OpenNetworkDialog(this, NetworkDialog::SensorCalibration, address, slot);
            } else {
                ShowWarning(this, QStringLiteral("Для проведения калибровки требуется "
                                                 "запустить измерения!"));
            }
            break;
        default:
            break;
    }
}

bool NetworkViewSensorsWindow::HasDevices(const ControllerSnapshot& controller) const {
    return controller.HasSensors();
}

bool NetworkViewSensorsWindow::HasAddedDevices() const {
    return AppEngine().HasInsertedSensors(Address());
}

std::vector<std::string> NetworkViewSensorsWindow::ExportRows() const {
    // The header goes in first, so an empty table still yields one line.
    std::vector<std::string> lines = {SensorExportHeader()};
    for (const SensorRowTexts& row : sensorsList_->ListedSensors()) {
        lines.push_back(SensorExportLine(row));
    }
    return lines;
}

void NetworkViewSensorsWindow::OnRowChosen(const ControllerSnapshot& controller, int slot) {
    SensorRecord record{};
    // Without a record for the slot, both menus keep their previous wording.
    if (!controller.GetSensorRecord(slot, record)) {
        return;
    }
    // The text names what the command would do, not the present state: a passive sensor is offered
    // to be made active.
    const QString text = record.IsPassive() ? QStringLiteral("Сделать датчик активным")
                                            : QStringLiteral("Сделать датчик пассивным");
    // The button's menu and the context menu hold separate actions, so each is searched and
    // reworded; a menu without the status command is passed over.
    for (QMenu* menu : {&OperationsButton()->Menu(), &ContextMenu()}) {
        if (QAction* action = FindMenuCommand(*menu, ID_SENSOR_STATUS)) {
            action->setText(text);
        }
    }
}

}  // namespace tavrin
