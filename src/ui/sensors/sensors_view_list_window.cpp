/*
 * Keeps the table of readings in step with sensor snapshots and turns clicks on its rows into
 * requests for a trend. rowOf_ links the two sides: FullRebuild fills it while it builds the rows,
 * RefreshInPlace uses it to find the row of a slot, and the mouse handlers search it backwards to
 * find the slot of a row.
 */
#include "ui/sensors/sensors_view_list_window.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>

#include "ui/trends_host.h"

namespace tavrin {

SensorsViewListWindow::SensorsViewListWindow(QWidget* parent) : ReportListView(parent) {
    // The array has no initial values of its own, and RowOf must answer -1 before the first
    // rebuild.
    rowOf_.fill(-1);
    // The widths 40 + 220 + 130 + 130 make the 520 of kFixedColumnsWidth; change them together.
    SetColumns({{QStringLiteral("ID"), 40},
                {QStringLiteral("Название"), 220, true},
                {QStringLiteral("Компонент"), 130},
                {QStringLiteral("Показания"), 130},
                {QStringLiteral("Состояние"), 0}},
               kFixedColumnsWidth);
    SetColourRule([this](const ReportRow& row, int column) {
        return SensorsViewColours(filter_, row, column);
    });
}

void SensorsViewListWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    // Rows are never selected here, so the row under the mouse is the one meant.
    const int slot = SlotOfRow(indexAt(event->pos()).row());
    if (slot >= 0 && TrendsAvailable()) {
        emit TrendWanted(slot);
        return;
    }
    ReportListView::mouseDoubleClickEvent(event);
}

int SensorsViewListWindow::SlotOfRow(int row) const {
    if (row < 0) {
        return -1;
    }
    const auto found = std::find(rowOf_.begin(), rowOf_.end(), row);
    return found == rowOf_.end() ? -1 : static_cast<int>(found - rowOf_.begin());
}

void SensorsViewListWindow::contextMenuEvent(QContextMenuEvent* event) {
    // The slot is settled when the menu opens, so a rebuild while it is open cannot turn the
    // request to another sensor.
    const int slot = SlotOfRow(indexAt(event->pos()).row());
    if (slot < 0 || !TrendsAvailable()) {
        return;
    }
    // A popup, not a loop of its own: the list may be rebuilt or go while it is open.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(
        menu->addAction(QStringLiteral("Тренд")), &QAction::triggered, this,
        [this, slot] { emit TrendWanted(slot); }, Qt::QueuedConnection);
    menu->popup(event->globalPos());
}

// Stores the filter and leaves the rows alone; the caller has to follow with FullRebuild.
void SensorsViewListWindow::SetFilter(int filter) {
    filter_ = filter;
}

void SensorsViewListWindow::FullRebuild(const SensorsSnapshot& sensors) {
    rowOf_.fill(-1);
    std::vector<ReportRow> rows;
    for (auto& [index, row] : MakeSensorsViewRows(sensors, filter_)) {
        // The size before the push is the index the row is about to get. With slots 2 and 5 shown,
        // rowOf_[2] is 0, rowOf_[5] is 1 and the others stay -1.
        rowOf_[static_cast<size_t>(index)] = static_cast<int>(rows.size());
        rows.push_back(std::move(row));
    }
    Rebuild(std::move(rows));
}

void SensorsViewListWindow::RefreshInPlace(const SensorsSnapshot& sensors) {
    if (filter_ != kSensorsFilterAll) {
        FullRebuild(sensors);
        return;
    }
    for (int index = 0; index < kSensorSlots; ++index) {
        const int row = RowOf(index);
        // A slot that has no row, or whose sensor is gone, is passed over; rows appear and
        // disappear in FullRebuild.
        if (row >= 0 && sensors.installed[static_cast<size_t>(index)]) {
            Model().Update(row, MakeSensorsViewRow(sensors, index));
        }
    }
}

}  // namespace tavrin
