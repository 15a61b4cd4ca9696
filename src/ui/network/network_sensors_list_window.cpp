/*
 * Shows the sensors of one controller as table rows and as export texts. BuildRow and
 * ListedSensors both start from BuildSensorRow: the first packs cells and flags for the list, the
 * second keeps the whole SensorRowTexts, including the measuring limit that the table does not
 * show.
 */
#include "ui/network/network_sensors_list_window.h"

#include "model/text_forms.h"
#include "ui/monitor_context.h"

namespace tavrin {

NetworkSensorsListWindow::NetworkSensorsListWindow(QWidget* parent, uint8_t address)
    : NetworkDeviceListWindow(parent, address, kSensorStateColumn) {
    SetColumns(SensorColumns(), kSensorFixedColumnsWidth);
    SetColourRule([](const ReportRow& row, int column) {
        return SensorCellColours(row.itemData & ~kSlotMask, column);
    });
}

int NetworkSensorsListWindow::SlotCount() const {
    return kMaxSensorSlots;
}

unsigned NetworkSensorsListWindow::DeviceId(int slot) const {
    return SensorNumber(static_cast<unsigned>(slot));
}

std::optional<ReportRow> NetworkSensorsListWindow::BuildRow(const ControllerSnapshot& controller,
                                                            int slot) const {
    std::optional<SensorRowTexts> texts = BuildSensorRow(controller, slot);
    if (!texts) {
        return std::nullopt;
    }
    // Slots 0 to 63 stay below the lowest flag, 0x100, so flags and slot share one number: slot 5
    // with a fault is 0x1000 | 5 = 0x1005.
    return ReportRow{std::move(texts->cells), texts->flags | static_cast<uint32_t>(slot)};
}

std::vector<uint8_t> NetworkSensorsListWindow::AddedDevices() const {
    std::vector<uint8_t> sensors;
    std::vector<uint8_t> relays;
    AppEngine().GetInsertedDevices(Address(), sensors, relays);
    return sensors;
}

std::vector<SensorRowTexts> NetworkSensorsListWindow::ListedSensors() const {
    std::vector<SensorRowTexts> listed;
    // One snapshot serves the whole loop, so the rows all describe the same state.
    const ControllerSnapshot controller = AppEngine().Snapshot(Address());
    for (int slot = 0; slot < SlotCount(); ++slot) {
        if (!PassesFilter(slot)) {
            continue;
        }
        if (std::optional<SensorRowTexts> row = BuildSensorRow(controller, slot)) {
            listed.push_back(std::move(*row));
        }
    }
    return listed;
}

}  // namespace tavrin
