#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "ui/report/report_list_view.h"

namespace tavrin {

struct ControllerSnapshot;

// The list of a device table of the network view (sensors, network relays): one row per
// installed device slot, optionally only the devices the last exploration added. A refill
// rebuilds every row (keeping the chosen device when asked); an update in place changes only
// the state texts and row flags that changed, so polling never flickers the table.
class NetworkDeviceListWindow : public ReportListView {
    Q_OBJECT

public:
    static constexpr int kControlId = 1000;
    static constexpr uint32_t kSlotMask = 0xFF;

    uint8_t Address() const { return address_; }
    void SetAddress(uint8_t address) { address_ = address; }

    bool FilterAdded() const { return filterAdded_; }
    void SetFilterAdded(bool addedOnly) { filterAdded_ = addedOnly; }
    // Takes the device IDs the last exploration of the controller added.
    void ReloadAddedList();
    // Whether the filter lets the slot's device into the table.
    bool PassesFilter(int slot) const;

    void Refill(bool keepSelection);
    void UpdateInPlace();

    // The slot of the chosen row, or -1.
    int SelectedSlot() const;
    // The row showing a slot, or -1.
    int RowOfSlot(int slot) const;

signals:
    void SelectionChanged();
    // Double click on a row (it is chosen first).
    void RowActivated();
    // Right click in the list, at a global position.
    void ContextMenuWanted(const QPoint& globalPos);

protected:
    NetworkDeviceListWindow(QWidget* parent, uint8_t address, int stateColumn);

    // Device slots 0..SlotCount()-1.
    virtual int SlotCount() const = 0;
    // The ID a slot is shown and filtered by.
    virtual unsigned DeviceId(int slot) const = 0;
    // The row of a slot before filtering (item data = flags | slot); none for an empty slot.
    virtual std::optional<ReportRow> BuildRow(const ControllerSnapshot& controller,
                                              int slot) const = 0;
    // The IDs added by the last exploration of this kind of device.
    virtual std::vector<uint8_t> AddedDevices() const = 0;

    void contextMenuEvent(QContextMenuEvent* event) override;
    // The state column fits the list as soon as it is first shown, before any timer tick.
    void showEvent(QShowEvent* event) override;

private:
    // The row as the table shows it, filter applied.
    std::optional<ReportRow> ShownRow(const ControllerSnapshot& controller, int slot) const;

    uint8_t address_;
    int stateColumn_;
    bool filterAdded_ = false;
    std::vector<uint8_t> added_;
    struct ShownSlot {
        int row = -1;
        QString state;
        uint32_t flags = 0;
    };
    std::map<int, ShownSlot> shown_;
};

}  // namespace tavrin
