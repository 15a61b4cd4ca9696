#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/journal_records.h"
#include "ui/report/report_list_model.h"

namespace tavrin {

class DeviceLabels;

// Item data of an event or threshold journal row: the record number in the low 24 bits and
// the class of the event.
inline constexpr uint32_t kJournalItemNumberMask = 0x00FFFFFF;
inline constexpr uint32_t kJournalItemAlarm = 0x80000000u;
inline constexpr uint32_t kJournalItemRecovery = 0x40000000u;

// The filters of the event journal, in the order of the combo.
enum JournalViewFilter : int {
    kJournalFilterAll = 0,
    kJournalFilterFaults = 1,
    kJournalFilterPower = 2,
    kJournalFilterSettings = 3,
    kJournalFilterNewDevices = 4,
    kJournalFilterNetwork = 5,
    kJournalFilterMeasurement = 6,
};

bool PassesJournalFilter(const ControllerJournalRecord& record, int filter);
// kJournalItemAlarm, kJournalItemRecovery or 0.
uint32_t JournalEventClass(const ControllerJournalRecord& record);

// The row of an event journal record ("Время", "Событие"); none for a kind the station does
// not know.
std::optional<ReportRow> MakeJournalRow(const DeviceLabels& labels,
                                        const ControllerJournalRecord& record, uint32_t number);
// Its export line: time;text.
std::optional<std::string> JournalExportLine(const DeviceLabels& labels,
                                             const ControllerJournalRecord& record);

// Alarm rows pale red with dark red text, recovery rows pale green with green text.
ReportCellColours JournalRowColours(const ReportRow& row, int column);

}  // namespace tavrin
