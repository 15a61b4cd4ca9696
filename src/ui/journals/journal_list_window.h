#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/controller_snapshot.h"
#include "ui/report/report_list_view.h"

namespace tavrin {

// The list every journal view shows: one row per record the view keeps, newest or oldest
// first. The Engine's copy of the journal only grows at its ends, so a refresh merges: new
// records go where the order puts them, records still being read from the controller go to
// the other end, nothing shown is removed, and an unchanged journal (same count and end
// numbers) costs no list work.
class JournalListWindow : public ReportListView {
    Q_OBJECT
public:
    enum JournalOrder : int { kNewestFirst = 0, kOldestFirst = 1 };

    uint8_t Address() const { return address_; }
    void SetAddress(uint8_t address) { address_ = address; }
    int Order() const { return order_; }
    void SetOrder(int order) { order_ = order; }
    // The group of records shown (the event journal's filter; 0 = all).
    int Filter() const { return filter_; }
    void SetFilter(int filter) { filter_ = filter; }

    // Merges what the Engine has now; nothing changes when it has no journal for the
    // controller.
    void Refresh();
    // Deletes every row, forgets what was shown, then refreshes.
    void RebuildRows();
    // The export: header, then a line for each record with a row, in the shown order.
    std::vector<std::string> ExportLines();

protected:
    // numberMask: the bits of a record number the rows keep and compare.
    JournalListWindow(QWidget* parent, uint8_t address, uint32_t numberMask);

    // Fetches the journal from the snapshot (kept by the subclass for MakeRow) and its record
    // numbers, oldest first; false when the Engine has none for the controller.
    virtual bool Fetch(const ControllerSnapshot& controller, std::vector<uint32_t>& numbers) = 0;
    // The snapshot of the last fetch: rows name devices as the journal's own moment had them.
    const ControllerSnapshot& Controller() const { return controller_; }
    // The row of fetched record i, none when the record is not shown.
    virtual std::optional<ReportRow> MakeRow(size_t i, uint32_t number) const = 0;
    virtual std::string ExportHeader() const = 0;
    // The export line of fetched record i, none when it has no row.
    virtual std::optional<std::string> ExportLine(size_t i) const = 0;

private:
    // One snapshot of the controller for a whole refresh or export.
    bool FetchSnapshot(std::vector<uint32_t>& numbers);

    ControllerSnapshot controller_;
    struct ShownRange {
        size_t count = 0;
        uint32_t top = 0;
        uint32_t bottom = 0;
    };

    // Rows of fetched records [first, last) taken in ascending or descending order.
    std::vector<ReportRow> RowsOf(const std::vector<uint32_t>& numbers, size_t first, size_t last,
                                  bool descending) const;
    uint32_t RowNumber(int row) const;

    uint8_t address_;
    uint32_t numberMask_;
    int order_ = kNewestFirst;
    int filter_ = 0;
    ShownRange shown_;
};

}  // namespace tavrin
