/*
 * Lists the network relays of one controller, one row for each occupied slot. The constructor
 * gives the base class the columns and the colour rule, and the overrides supply the slot count,
 * the device number and the row of a slot. ListedRelays passes a fresh snapshot through the same
 * filter and row builder.
 */
#include "ui/network/network_relays_list_window.h"

#include "model/relay_record.h"
#include "ui/monitor_context.h"
#include "ui/network/network_relay_rows.h"

namespace tavrin {

NetworkRelaysListWindow::NetworkRelaysListWindow(QWidget* parent, uint8_t address)
    : NetworkDeviceListWindow(parent, address, kRelayStateColumn) {
    SetColumns(RelayColumns(), kRelayFixedColumnsWidth);
    SetColourRule([](const ReportRow& row, int column) {
        // Item data is flags | slot, so the slot bits are cleared before the flags are tested.
        return RelayCellColours(row.itemData & ~kSlotMask, column);
    });
}

int NetworkRelaysListWindow::SlotCount() const {
    return kMaxRelays;
}

// Relay numbers are one-based: slot 0 is device 1.
unsigned NetworkRelaysListWindow::DeviceId(int slot) const {
    return static_cast<unsigned>(slot) + 1;
}

std::optional<ReportRow> NetworkRelaysListWindow::BuildRow(const ControllerSnapshot& controller,
                                                           int slot) const {
    return BuildRelayRow(controller, slot);
}

std::vector<uint8_t> NetworkRelaysListWindow::AddedDevices() const {
    std::vector<uint8_t> sensors;
    std::vector<uint8_t> relays;
    AppEngine().GetInsertedDevices(Address(), sensors, relays);
    return relays;
}

std::vector<ReportRow> NetworkRelaysListWindow::ListedRelays() const {
    std::vector<ReportRow> listed;
    const ControllerSnapshot controller = AppEngine().Snapshot(Address());
    for (int slot = 0; slot < SlotCount(); ++slot) {
        if (!PassesFilter(slot)) {
            continue;
        }
        if (std::optional<ReportRow> row = BuildRow(controller, slot)) {
            listed.push_back(std::move(*row));
        }
    }
    return listed;
}

}  // namespace tavrin
