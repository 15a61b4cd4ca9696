/*
 * Turns history entries into rows of display text and into semicolon-separated export lines.
 * StationJournalCells fills a row by column number, passing the database's texts through CellText.
 * StationJournalExportLine takes that same row and only swaps semicolons before joining, while
 * StationJournalExportLines pages a reader through a filter and collects the results. Apart from
 * the constant tables of titles and event names, nothing is kept between calls.
 */
#include "ui/station_journal/station_journal_cells.h"

#include <array>
#include <ctime>
#include <optional>
#include <utility>

#include "history/history_reader.h"
#include "platform/cp1251.h"
#include "platform/local_time.h"
#include "recording/csv_format.h"

namespace tavrin {
namespace {

// The size is written out, so a new event needs both a row and a larger count: too small a count
// does not compile, too large a one leaves rows with a null name.
constexpr std::array<std::pair<HistoryEvent, const char*>, 14> kEventNames = {{
    {HistoryEvent::kAlarmAppeared, "Тревога"},
    {HistoryEvent::kAlarmWent, "Тревога снята"},
    {HistoryEvent::kBeepSilenced, "Звук отключен"},
    {HistoryEvent::kAlarmsAcknowledged, "Подтверждение"},
    {HistoryEvent::kOperationStarted, "Операция"},
    {HistoryEvent::kOperationEnded, "Итог операции"},
    {HistoryEvent::kMeasurementStopped, "Измерения остановлены"},
    {HistoryEvent::kMeasurementStarted, "Измерения запущены"},
    {HistoryEvent::kStationStarted, "Станция запущена"},
    {HistoryEvent::kStationEnded, "Станция остановлена"},
    {HistoryEvent::kSettingsChanged, "Изменены настройки"},
    {HistoryEvent::kJournalReplaced, "Журнал начат заново"},
    {HistoryEvent::kEntriesLost, "Записи потеряны"},
    {HistoryEvent::kRecordingInterrupted, "Запись прервана"},
}};

// Qt breaks a cell's line at these as at a line feed.
bool IsLineSeparator(std::string_view text, size_t at) {
    // These are U+2028 and U+2029 in UTF-8. compare() clips at the end of the text, so a sequence
    // cut short there simply differs.
    return text.compare(at, 3, "\xE2\x80\xA8") == 0 || text.compare(at, 3, "\xE2\x80\xA9") == 0;
}

}  // namespace

const std::vector<std::string>& StationJournalTitles() {
    // Same order as StationJournalColumn: cells are placed by that enum, while the export header
    // is joined in this order.
    static const std::vector<std::string> titles = {
        "Время", "Контроллер", "Событие", "Описание", "Пользователь", "Подтверждение",
    };
    return titles;
}

std::string FormatLocalTime(int64_t seconds) {
    return LocalTimeText(seconds);
}

std::string HistoryEventName(HistoryEvent event) {
    for (const auto& [known, name] : kEventNames) {
        if (known == event) {
            return name;
        }
    }
    return "Событие " + std::to_string(static_cast<int32_t>(event));
}

std::string ControllerText(uint8_t address, std::string_view title) {
    if (address == 0) {
        return {};
    }
    std::string text = std::to_string(address);
    if (!title.empty()) {
        text += " '" + CellText(title) + "'";
    }
    return text;
}

bool IsUnacknowledgedAlarm(const HistoryEntry& entry) {
    return (entry.event == HistoryEvent::kAlarmAppeared ||
            entry.event == HistoryEvent::kAlarmWent) &&
           !entry.acknowledged;
}

std::string CellText(std::string_view bytes) {
    // Repairing comes first so that the loop can trust lead bytes: in well-formed UTF-8, 0xC2 and
    // 0xE2 only ever start a sequence. Each replacement is one blank for one to three bytes, so
    // the result never outgrows the reserved size.
    const std::string repaired = RepairUtf8(bytes);
    std::string text;
    text.reserve(repaired.size());
    for (size_t i = 0; i < repaired.size(); ++i) {
        const auto byte = static_cast<uint8_t>(repaired[i]);
        if (byte < 0x20 || byte == 0x7F) {
            text += ' ';
        } else if (byte == 0xC2 && i + 1 < repaired.size() &&
                   static_cast<uint8_t>(repaired[i + 1]) < 0xA0) {
            text += ' ';  // a C1 control character (its second byte is 0x80..0x9F)
            ++i;
        } else if (byte == 0xE2 && IsLineSeparator(repaired, i)) {
            text += ' ';
            // With the loop's own increment this passes all three bytes of the separator.
            i += 2;
        } else {
            text += repaired[i];
        }
    }
    return text;
}

std::vector<std::string> StationJournalCells(const HistoryEntry& entry) {
    // Ends as "name, time", or the time alone when no name was stored; as the "не подтверждено"
    // mark for an open alarm; and stays empty for other events.
    std::string acknowledgement;
    if (entry.acknowledged) {
        const std::string by = CellText(entry.acknowledgedBy);
        const std::string when = FormatLocalTime(entry.acknowledgedTime);
        acknowledgement = by.empty() ? when : by + ", " + when;
    } else if (IsUnacknowledgedAlarm(entry)) {
        acknowledgement = "не подтверждено";
    }
    std::vector<std::string> cells(kJournalColumnCount);
    cells[kJournalTimeColumn] = FormatLocalTime(entry.time);
    cells[kJournalControllerColumn] = ControllerText(entry.address, entry.title);
    cells[kJournalEventColumn] = HistoryEventName(entry.event);
    cells[kJournalTextColumn] = CellText(entry.text);
    cells[kJournalUserColumn] = CellText(entry.user);
    cells[kJournalAcknowledgementColumn] = std::move(acknowledgement);
    return cells;
}

std::string StationJournalExportHeader() {
    return JoinCsvCells(StationJournalTitles());
}

std::string StationJournalExportLine(const HistoryEntry& entry) {
    std::vector<std::string> cells = StationJournalCells(entry);
    for (std::string& cell : cells) {
        for (char& c : cell) {
            // Replacing single bytes cannot damage Cyrillic text, since an ASCII byte never occurs
            // inside a multibyte UTF-8 sequence.
            c = c == ';' ? ',' : c;
        }
    }
    return JoinCsvCells(cells);
}

std::vector<std::string> StationJournalExportLines(HistoryReader& reader,
                                                   const HistoryFilter& filter, int pageRows,
                                                   const std::function<bool(size_t lines)>& goOn) {
    std::vector<std::string> lines{StationJournalExportHeader()};
    std::optional<HistoryCursor> after;
    for (;;) {
        // Also asked before the first page, when the count is 1 for the header alone.
        if (goOn && !goOn(lines.size())) {
            return {};
        }
        const std::vector<HistoryEntry> page = reader.Page(filter, after, pageRows);
        for (const HistoryEntry& entry : page) {
            lines.push_back(StationJournalExportLine(entry));
        }
        // A short page is the last one. With 5000 rows a page, 12000 entries end on the third page
        // of 2000, and 10000 end on a third, empty page. pageRows must be positive, or an empty
        // page would not count as short and back() would have no element.
        if (static_cast<int>(page.size()) < pageRows) {
            return lines;
        }
        // The next page continues from the last entry itself, not from a row offset; the id tells
        // apart entries of the same second.
        after = HistoryCursor{page.back().time, page.back().id};
    }
}

}  // namespace tavrin
