/*
 * Keeps a table of device slots in step with the Engine's snapshots of one controller. Refill
 * rebuilds all rows from a single snapshot and notes in shown_ which row, state text and flags
 * each slot got; UpdateInPlace compares later snapshots with those notes. The slot number travels
 * in the low byte of a row's item data, which leads from a selected row back to its slot, while
 * shown_ leads from slot to row. Changing the address, the filter or the added IDs redraws
 * nothing, so a Refill has to follow.
 */
#include "ui/network/network_device_list_window.h"

#include <QContextMenuEvent>
#include <algorithm>

#include "ui/monitor_context.h"
#include "ui/platform/control_id.h"

namespace tavrin {

// The list stays empty here: SlotCount and BuildRow are pure virtual, so the first Refill has to
// wait until the derived object exists.
NetworkDeviceListWindow::NetworkDeviceListWindow(QWidget* parent, uint8_t address, int stateColumn)
    : ReportListView(parent), address_(address), stateColumn_(stateColumn) {
    SetControlId(this, kControlId);
    EnableRowSelection();
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit SelectionChanged(); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) {
            emit RowActivated();
        }
    });
}

void NetworkDeviceListWindow::ReloadAddedList() {
    added_ = AddedDevices();
}

bool NetworkDeviceListWindow::PassesFilter(int slot) const {
    // Matches by device ID, not slot, against the copy ReloadAddedList took. With the filter on
    // and that copy empty, no slot passes.
    return !filterAdded_ || std::find(added_.begin(), added_.end(), DeviceId(slot)) != added_.end();
}

std::optional<ReportRow> NetworkDeviceListWindow::ShownRow(const ControllerSnapshot& controller,
                                                           int slot) const {
    return PassesFilter(slot) ? BuildRow(controller, slot) : std::nullopt;
}

void NetworkDeviceListWindow::Refill(bool keepSelection) {
    // Read before the rebuild, while the selection still refers to the old rows.
    const int remembered = SelectedSlot();
    std::vector<ReportRow> rows;
    shown_.clear();
    const ControllerSnapshot controller = AppEngine().Snapshot(address_);
    for (int slot = 0; slot < SlotCount(); ++slot) {
        std::optional<ReportRow> row = ShownRow(controller, slot);
        if (!row) {
            continue;
        }
        // The size before push_back is the index this row will get: if slots 0, 3 and 7 pass, they
        // map to rows 0, 1 and 2.
        shown_[slot] = {static_cast<int>(rows.size()), row->cells.value(stateColumn_),
                        row->itemData & ~kSlotMask};
        rows.push_back(std::move(*row));
    }
    {
        // The rebuild itself is no choice of the operator's.
        const QSignalBlocker quiet(selectionModel());
        Rebuild(std::move(rows));
    }
    // A device that is gone or filtered out, or no earlier choice (-1), gives row -1 and leaves
    // nothing chosen.
    if (const int row = RowOfSlot(remembered); keepSelection && row >= 0) {
        selectionModel()->setCurrentIndex(
            Model().index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Emitted on every refill, since the blocked signals above would have hidden a lost selection
    // from listeners.
    emit SelectionChanged();
}

void NetworkDeviceListWindow::UpdateInPlace() {
    const ControllerSnapshot controller = AppEngine().Snapshot(address_);
    for (auto& [slot, shown] : shown_) {
        // Uses BuildRow without the filter, as the set of rows is fixed between refills. A slot
        // that has become empty keeps its old row until the next Refill.
        const std::optional<ReportRow> fresh = BuildRow(controller, slot);
        if (!fresh) {
            continue;
        }
        const QString state = fresh->cells.value(stateColumn_);
        const uint32_t flags = fresh->itemData & ~kSlotMask;
        if (state == shown.state && flags == shown.flags) {
            continue;
        }
        // Works on a copy of the shown row, so the cells other than the state keep their text even
        // if the fresh row differs there.
        ReportRow row = Model().Row(shown.row);
        if (row.cells.size() <= stateColumn_) {
            row.cells.resize(stateColumn_ + 1);
        }
        row.cells[stateColumn_] = state;
        row.itemData = flags | static_cast<uint32_t>(slot);
        // The notes must follow the model, or the next comparison would run against an outdated
        // state.
        shown.state = state;
        shown.flags = flags;
        Model().Update(shown.row, row);
    }
}

int NetworkDeviceListWindow::SelectedSlot() const {
    const QModelIndexList rows =
        selectionModel() != nullptr ? selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty()) {
        return -1;
    }
    // Drops the flags above the low byte: item data 0x305 gives slot 5.
    return static_cast<int>(Model().Row(rows.front().row()).itemData & kSlotMask);
}

int NetworkDeviceListWindow::RowOfSlot(int slot) const {
    const auto found = shown_.find(slot);
    return found != shown_.end() ? found->second.row : -1;
}

void NetworkDeviceListWindow::showEvent(QShowEvent* event) {
    ReportListView::showEvent(event);
    FitColumns();
}

void NetworkDeviceListWindow::contextMenuEvent(QContextMenuEvent* event) {
    emit ContextMenuWanted(event->globalPos());
    event->accept();
}

}  // namespace tavrin
