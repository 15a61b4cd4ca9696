#include "ui/station_journal/station_journal_rows.h"

#include <algorithm>

#include "ui/station_journal/station_journal_cells.h"

namespace tavrin {
namespace {

// Columns of one form keep the width of their longest form from the start; the others grow
// with the rows read.
constexpr const char* kSamples[kJournalColumnCount] = {
    "00.00.0000 00:00:00",    // time
    "",                       // controller
    "Измерения остановлены",  // the longest event name
    "",                       // description
    "",                       // user
    "",                       // acknowledgement
};
constexpr int kCellRoom = 16;

}  // namespace

std::vector<ReportColumn> StationJournalColumns(const QFontMetrics& metrics) {
    std::vector<ReportColumn> columns;
    const auto& titles = StationJournalTitles();
    for (int column = 0; column < kJournalColumnCount; ++column) {
        const QString title = QString::fromStdString(titles[static_cast<size_t>(column)]);
        const int text = std::max(metrics.horizontalAdvance(title),
                                  metrics.horizontalAdvance(QString::fromUtf8(kSamples[column])));
        columns.push_back({title, text + kCellRoom});
    }
    return columns;
}

ReportRow MakeStationJournalRow(const HistoryEntry& entry) {
    ReportRow row;
    for (const std::string& cell : StationJournalCells(entry)) {
        row.cells << QString::fromStdString(cell);
    }
    row.itemData = IsUnacknowledgedAlarm(entry) ? kStationJournalUnacknowledged : 0;
    return row;
}

ReportCellColours StationJournalRowColours(const ReportRow& row, int) {
    ReportCellColours colours;
    if (row.itemData & kStationJournalUnacknowledged) {
        colours.background = kStationJournalAlarmColour;
        colours.text = kStationJournalAlarmTextColour;
    }
    return colours;
}

}  // namespace tavrin
