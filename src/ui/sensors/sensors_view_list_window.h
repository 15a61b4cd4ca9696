#pragma once

#include <array>
#include <cstdint>

#include "ui/report/report_list_view.h"
#include "ui/sensors/sensors_view_rows.h"

namespace tavrin {

// The readings list: one row per installed sensor that passes the filter.
class SensorsViewListWindow : public ReportListView {
    Q_OBJECT
public:
    // Width of every column but the last ("Состояние" gets the rest).
    static constexpr int kFixedColumnsWidth = 520;

    explicit SensorsViewListWindow(QWidget* parent);

    int Filter() const { return filter_; }
    void SetFilter(int filter);

    // Rows added or removed, filter or controller changed.
    void FullRebuild(const SensorsSnapshot& sensors);
    // New readings and states: with filter 0 only the cells whose text changed are set, any
    // other filter may gain or lose rows and rebuilds.
    void RefreshInPlace(const SensorsSnapshot& sensors);

    // The row of a sensor slot, -1 when it has none; the slot of a row, -1 when none.
    int RowOf(int index) const { return rowOf_[static_cast<size_t>(index)]; }
    int SlotOfRow(int row) const;

signals:
    // The operator asked for a sensor's trend (double-click, or "Тренд" in the row's menu).
    void TrendWanted(int slot);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int filter_ = kSensorsFilterAll;
    std::array<int, kSensorSlots> rowOf_;
};

}  // namespace tavrin
