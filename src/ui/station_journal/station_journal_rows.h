#pragma once

#include <QColor>
#include <QFontMetrics>
#include <vector>

#include "history/history_entry.h"
#include "ui/report/report_list_model.h"

namespace tavrin {

// Item data of a station journal row: an alarm entry no operator has acknowledged yet.
inline constexpr uint32_t kStationJournalUnacknowledged = 0x1;

// The strip's red, with its white text: an unacknowledged alarm looks as it did on the strip.
inline constexpr QColor kStationJournalAlarmColour{255, 0, 0};
inline constexpr QColor kStationJournalAlarmTextColour{255, 255, 255};

// The columns, each wide enough for its title, and the time and event columns for their
// longest texts, in this font.
std::vector<ReportColumn> StationJournalColumns(const QFontMetrics& metrics);
ReportRow MakeStationJournalRow(const HistoryEntry& entry);
ReportCellColours StationJournalRowColours(const ReportRow& row, int column);

}  // namespace tavrin
