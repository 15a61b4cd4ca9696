/*
 * Turns event and threshold records into list rows and export lines. Both paths format through
 * FormatJournalEvent and give nothing when it returns false. A row's item data packs the record
 * number with a class bit, which JournalRowColours later reads back to pick the colours.
 */
#include "ui/journals/journal_rows.h"

#include "recording/csv_format.h"
#include "recording/journal_event_text.h"

namespace tavrin {

namespace {

// The kind bits each filter shows.
constexpr uint16_t kFilterBits[] = {
    0xFFFF,
    kJournalSensorAnswer | kJournalRelayAnswer | kJournalSensorFault | kJournalRelayFault,
    kJournalPowerOn | kJournalPowerOff,
    kJournalSettingChanged,
    kJournalNewSensor | kJournalNewRelay,
    kJournalConfigChanged,
    kJournalMeasurement,
};

constexpr uint16_t kClassedKinds = kJournalThreshold | kJournalSensorAnswer | kJournalRelayAnswer |
                                   kJournalSensorFault | kJournalRelayFault;

}  // namespace

bool PassesJournalFilter(const ControllerJournalRecord& record, int filter) {
    // Filters outside 1..6 pass every record, which also keeps the index below within kFilterBits.
    if (filter <= kJournalFilterAll || filter > kJournalFilterMeasurement) {
        return true;
    }
    // One shared bit is enough, so a record with several kind bits can pass more than one filter.
    return (record.classBits & kFilterBits[filter]) != 0;
}

uint32_t JournalEventClass(const ControllerJournalRecord& record) {
    // Tested first, so a threshold record is an alarm whatever its param1 holds. For the other
    // classed kinds a param1 of 0 gives an alarm and any other value a recovery.
    if ((record.classBits & kJournalThreshold) != 0) {
        return kJournalItemAlarm;
    }
    if ((record.classBits & kClassedKinds) == 0) {
        return 0;
    }
    return record.param1 == 0 ? kJournalItemAlarm : kJournalItemRecovery;
}

std::optional<ReportRow> MakeJournalRow(const DeviceLabels& labels,
                                        const ControllerJournalRecord& record, uint32_t number) {
    std::string time;
    std::string text;
    if (!FormatJournalEvent(labels, record, time, text)) {
        return std::nullopt;
    }
    ReportRow row;
    row.cells = {QString::fromStdString(time), QString::fromStdString(text)};
    // An alarm with record number 0x01000005 is stored as 0x80000005: the mask drops the high
    // byte, so the number cannot set class bits.
    row.itemData = (number & kJournalItemNumberMask) | JournalEventClass(record);
    return row;
}

std::optional<std::string> JournalExportLine(const DeviceLabels& labels,
                                             const ControllerJournalRecord& record) {
    std::string time;
    std::string text;
    if (!FormatJournalEvent(labels, record, time, text)) {
        return std::nullopt;
    }
    return JoinCsvCells({time, text});
}

ReportCellColours JournalRowColours(const ReportRow& row, int) {
    ReportCellColours colours;
    if (row.itemData & kJournalItemAlarm) {
        colours.background = QColor(255, 230, 230);
        colours.text = QColor(164, 0, 0);
    } else if (row.itemData & kJournalItemRecovery) {
        colours.background = QColor(230, 255, 230);
        colours.text = QColor(0, 128, 0);
    }
    return colours;
}

}  // namespace tavrin
