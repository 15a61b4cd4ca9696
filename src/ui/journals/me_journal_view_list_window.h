#pragma once

#include <vector>

#include "model/journal_records.h"
#include "ui/journals/journal_list_window.h"

namespace tavrin {

// Column widths of the measurement journal for the available width W and n slot pairs; the
// pairs share what the time column (timeColumn pixels at least) leaves.
struct MeJournalColumnWidths {
    int time = 0;
    int label = 0;
    int value = 0;
};
inline constexpr int kMeJournalTimeColumn = 120;
MeJournalColumnWidths MeJournalWidths(int availableWidth, int pairs,
                                      int timeColumn = kMeJournalTimeColumn);

// The measurement journal's list: time, then a sensor/reading pair per slot (8 on a
// controller of up to 8 sensors, otherwise 14).
class MeJournalViewListWindow : public JournalListWindow {
    Q_OBJECT
public:
    MeJournalViewListWindow(QWidget* parent, uint8_t address);

    int Pairs() const { return pairs_; }
    // Recomputes the slot count from the controller's sensor count; the columns are built
    // anew (and the rows with them) when it changed. True when it did.
    bool UpdatePairs();

    static int PairsFor(int sensorCount) { return sensorCount < 9 ? 8 : 14; }

protected:
    void FitColumns(int clientWidth) override;
    bool Fetch(const ControllerSnapshot& controller, std::vector<uint32_t>& numbers) override;
    std::optional<ReportRow> MakeRow(size_t i, uint32_t number) const override;
    std::string ExportHeader() const override;
    std::optional<std::string> ExportLine(size_t i) const override;

private:
    void BuildColumns();
    // The label and reading cells of slot i of a record (both empty without a reading).
    std::pair<std::string, std::string> SlotCells(const ControllerMeJournalRecord& record,
                                                  int slot) const;

    int pairs_ = 8;
    std::vector<ControllerMeJournalRecord> records_;
};

}  // namespace tavrin
