#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_entry.h"

namespace tavrin {
class HistoryReader;
}

namespace tavrin {

// The station journal's cells as plain texts: the window shows them and its export writes
// them, so both say the same. No Qt here: the fuzz build, which has none, formats entries as
// the window does. Every cell is well-formed UTF-8 on one line, whatever bytes the database
// held.

enum StationJournalColumn : int {
    kJournalTimeColumn = 0,
    kJournalControllerColumn,
    kJournalEventColumn,
    kJournalTextColumn,
    kJournalUserColumn,
    kJournalAcknowledgementColumn,
    kJournalColumnCount,
};

// "Время", "Контроллер", "Событие", "Описание", "Пользователь", "Подтверждение".
const std::vector<std::string>& StationJournalTitles();

// "dd.mm.yyyy hh:mm:ss" of seconds since 1970 in local time; empty when the time cannot be
// broken down.
std::string FormatLocalTime(int64_t seconds);
// The event's short name; "Событие N" for a number this station does not know (a file a
// later version wrote).
std::string HistoryEventName(HistoryEvent event);
// "5 'Котельная'", "5" without a title; empty for the station's own entries (address 0).
std::string ControllerText(uint8_t address, std::string_view title);
// An alarm that appeared or went and that no operator has acknowledged yet.
bool IsUnacknowledgedAlarm(const HistoryEntry& entry);
// Bytes from the database made fit for a cell: malformed UTF-8 as U+FFFD, control characters
// and line separators as blanks.
std::string CellText(std::string_view bytes);

std::vector<std::string> StationJournalCells(const HistoryEntry& entry);

// The export: the titles, then one line per entry, cells joined by ";". Nothing is quoted, as
// in the station's other exports, so a ";" inside a text becomes "," to keep the columns.
std::string StationJournalExportHeader();
std::string StationJournalExportLine(const HistoryEntry& entry);
// The header and a line for every entry of the filter, newest first, read `pageRows` at a
// time. goOn, when given, is told the lines made before each page; false abandons the export
// and gives no lines at all.
std::vector<std::string> StationJournalExportLines(
    HistoryReader& reader, const HistoryFilter& filter, int pageRows,
    const std::function<bool(size_t lines)>& goOn = {});

}  // namespace tavrin
