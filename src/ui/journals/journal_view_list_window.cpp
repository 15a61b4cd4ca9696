/*
 * Supplies the event journal's rows and export lines to the base list. Fetch refills records_, and
 * MakeRow and ExportLine then look records up by their index in that fetch. Both ask Shows first,
 * so filtered records are left out of the list and the export alike.
 */
#include "ui/journals/journal_view_list_window.h"

#include "recording/csv_format.h"
#include "ui/journals/engine_device_labels.h"
#include "ui/journals/journal_rows.h"
#include "ui/monitor_context.h"

namespace tavrin {

// The mask covers the number bits of the item data, so the class bits stay out of the base's
// number comparisons.
JournalViewListWindow::JournalViewListWindow(QWidget* parent, uint8_t address)
    : JournalListWindow(parent, address, kJournalItemNumberMask) {
    SetColumns({{QStringLiteral("Время"), 180}, {QStringLiteral("Событие"), 0}},
               kTimeColumnReserve);
    SetColourRule(JournalRowColours);
}

bool JournalViewListWindow::Fetch(const ControllerSnapshot& controller,
                                  std::vector<uint32_t>& numbers) {
    return controller.GetEventJournal(records_, numbers);
}

bool JournalViewListWindow::Shows(const ControllerJournalRecord& record) const {
    return PassesJournalFilter(record, Filter());
}

std::optional<ReportRow> JournalViewListWindow::MakeRow(size_t i, uint32_t number) const {
    if (!Shows(records_[i])) {
        return std::nullopt;
    }
    return MakeJournalRow(EngineDeviceLabels(Controller()), records_[i], number);
}

std::string JournalViewListWindow::ExportHeader() const {
    return JoinCsvCells({"Время", "Событие"});
}

std::optional<std::string> JournalViewListWindow::ExportLine(size_t i) const {
    if (!Shows(records_[i])) {
        return std::nullopt;
    }
    return JournalExportLine(EngineDeviceLabels(Controller()), records_[i]);
}

}  // namespace tavrin
