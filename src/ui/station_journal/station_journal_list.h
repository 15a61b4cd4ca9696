#pragma once

#include <cstdint>
#include <vector>

#include "history/history_entry.h"
#include "history/history_reader.h"
#include "ui/report/report_list_view.h"

namespace tavrin {

// The station journal's rows, newest first, read a page at a time as the operator scrolls
// towards the bottom, so a journal of a million entries opens at once. Entries committed
// later go where their time puts them (normally the top) without moving what the operator
// looks at or losing the selection; after an acknowledgement the marked rows are read again.
// Columns grow to show the texts read whole; the description takes the width left, and the
// list scrolls sideways when that is not enough.
class StationJournalList : public ReportListView {
    Q_OBJECT
public:
    static constexpr int kPageRows = 500;

    StationJournalList(QWidget* parent, HistoryReader& reader);
    ~StationJournalList() override;

    // Forgets every row and shows the newest entries of the filter.
    void Reset(const HistoryFilter& filter);
    // Reads the next page below the last row; false when nothing more was read.
    bool FetchMore();
    // Puts the entries committed since the last look in their places and, when an
    // acknowledgement was committed, re-reads the marked rows. True when any row changed.
    bool Refresh();

    const HistoryFilter& Filter() const { return filter_; }
    // Every entry of the filter has a row.
    bool AllLoaded() const { return allLoaded_; }
    // The file could not be read at the last reset.
    bool ReadFailed() const { return readFailed_; }
    int64_t EntryId(int row) const { return shown_[static_cast<size_t>(row)].id; }
    int64_t NewestTime() const { return shown_.empty() ? 0 : shown_.front().time; }
    bool HasMarkedRows() const;
    // The selected rows' ids, top first; with unacknowledgedOnly, only marked rows.
    std::vector<int64_t> SelectedIds(bool unacknowledgedOnly) const;

signals:
    // Rows were added or changed.
    void RowsChanged();

protected:
    void FitColumns(int clientWidth) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Shown {
        int64_t time = 0;
        int64_t id = 0;
        bool marked = false;
    };

    // Where an entry belongs among the rows (newest first).
    size_t PositionOf(int64_t time, int64_t id) const;
    // Inserts the entries that belong among the rows; gives how many went in.
    int Merge(std::vector<HistoryEntry> entries);
    bool RereadMarked();
    // Reads on when the last rows are in view.
    void FetchIfNearEnd();
    void Append(const std::vector<HistoryEntry>& entries);
    // Widens the columns' needs to show these rows whole.
    void Measure(const std::vector<ReportRow>& rows);

    HistoryReader& reader_;
    HistoryFilter filter_;
    std::vector<Shown> shown_;  // one per row, in the rows' order
    std::vector<int> needed_;   // per column: the width its title and texts read need
    bool allLoaded_ = true;
    bool readFailed_ = false;
    int64_t seenId_ = 0;           // entries up to this id were looked at
    int64_t acknowledgement_ = 0;  // the last acknowledgement the rows show
};

}  // namespace tavrin
