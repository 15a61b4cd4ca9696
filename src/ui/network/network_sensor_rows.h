#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/report/report_list_model.h"

namespace tavrin {

struct ControllerSnapshot;

// Row flags of the network sensors table (the item data holds flags | slot).
enum SensorRowFlag : uint32_t {
    kSensorRowNoName = 0x100,
    kSensorRowNoComponent = 0x200,
    kSensorRowNoThreshold1 = 0x400,
    kSensorRowNoThreshold2 = 0x800,
    kSensorRowFault = 0x1000,
    kSensorRowPassive = 0x2000,
    kSensorRowNoLink = 0x4000,
    kSensorRowNotRunning = 0x8000,
};

inline constexpr int kSensorStateColumn = 12;

// What the table and the export show of one sensor slot.
struct SensorRowTexts {
    QStringList cells;     // the 13 columns of the table
    QString measureLimit;  // export only
    uint32_t flags = 0;
};

// The row of a slot of the snapshot; none for an empty slot.
std::optional<SensorRowTexts> BuildSensorRow(const ControllerSnapshot& controller, int slot);

// The table's columns (the last one is fitted to the client width).
std::vector<ReportColumn> SensorColumns();
inline constexpr int kSensorFixedColumnsWidth = 880;
inline constexpr int kSensorStateColumnMinimum = 40;

// Colours of a cell from the row's flags.
ReportCellColours SensorCellColours(uint32_t flags, int column);

// The export's header line and the line of one row (UTF-8; cells joined by ";").
std::string SensorExportHeader();
std::string SensorExportLine(const SensorRowTexts& row);

}  // namespace tavrin
