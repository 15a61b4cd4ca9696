#include "ui/sensors/sensors_view_list_window.h"

namespace tavrin {

SensorsViewListWindow::SensorsViewListWindow(QWidget* parent) : ReportListView(parent) {
    rowOf_.fill(-1);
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

void SensorsViewListWindow::SetFilter(int filter) {
    filter_ = filter;
}

void SensorsViewListWindow::FullRebuild(const SensorsSnapshot& sensors) {
    rowOf_.fill(-1);
    std::vector<ReportRow> rows;
    for (auto& [index, row] : MakeSensorsViewRows(sensors, filter_)) {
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
        if (row >= 0 && sensors.installed[static_cast<size_t>(index)]) {
            Model().Update(row, MakeSensorsViewRow(sensors, index));
        }
    }
}

}  // namespace tavrin
