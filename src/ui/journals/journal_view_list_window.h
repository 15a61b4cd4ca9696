#pragma once

#include <vector>

#include "model/journal_records.h"
#include "ui/journals/journal_list_window.h"

namespace tavrin {

// The event journal's list: time and event text, coloured by class, filtered by group.
class JournalViewListWindow : public JournalListWindow {
    Q_OBJECT
public:
    // Width of the time column plus one ("Событие" gets the rest).
    static constexpr int kTimeColumnReserve = 181;

    JournalViewListWindow(QWidget* parent, uint8_t address);

protected:
    bool Fetch(const ControllerSnapshot& controller, std::vector<uint32_t>& numbers) override;
    std::optional<ReportRow> MakeRow(size_t i, uint32_t number) const override;
    std::string ExportHeader() const override;
    std::optional<std::string> ExportLine(size_t i) const override;

    // Whether a record of the fetched journal gets a row.
    virtual bool Shows(const ControllerJournalRecord& record) const;

    std::vector<ControllerJournalRecord> records_;
};

}  // namespace tavrin
