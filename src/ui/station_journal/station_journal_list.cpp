#include "ui/station_journal/station_journal_list.h"

#include <QFontMetricsF>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "ui/station_journal/station_journal_cells.h"
#include "ui/station_journal/station_journal_rows.h"

namespace tavrin {
namespace {

// Ids are given when an entry is queued, so entries two threads append at the same moment may
// be committed a little out of id order: each look starts this many ids back, and entries
// already shown are skipped.
constexpr int64_t kIdSlack = 64;
constexpr int kSinceRows = 1000;
// The next page is read when the last rows shown come this near.
constexpr int kFetchMargin = 50;
constexpr int kMinTextWidth = 200;
// A description longer than this is cut; the cell's tooltip shows it whole.
constexpr int kMaxTextWidth = 2400;

// Whether entry a is shown above entry b: newest first, the later id first within a second.
bool Above(int64_t timeA, int64_t idA, int64_t timeB, int64_t idB) {
    return timeA > timeB || (timeA == timeB && idA > idB);
}

}  // namespace

StationJournalList::StationJournalList(QWidget* parent, HistoryReader& reader)
    : ReportListView(parent), reader_(reader) {
    SetColumns(StationJournalColumns(fontMetrics()), 0);
    SetColourRule(StationJournalRowColours);
    EnableRowSelection();
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The scroll value is then the top row, which Merge keeps in place.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { FetchIfNearEnd(); });
}

StationJournalList::~StationJournalList() {
    // The base tears the view down after this part is gone: no page may be read then.
    verticalScrollBar()->disconnect(this);
}

void StationJournalList::Reset(const HistoryFilter& filter) {
    filter_ = filter;
    shown_.clear();
    allLoaded_ = true;  // no page is read while the rows are emptied
    needed_.clear();
    for (const ReportColumn& column : StationJournalColumns(fontMetrics())) {
        needed_.push_back(column.width);
    }
    Rebuild({});
    // Entries above this id are the refreshes' to place; ones a page also brought are skipped.
    const int64_t last = reader_.LastId();
    readFailed_ = last < 0;
    seenId_ = std::max<int64_t>(last, 0);
    acknowledgement_ = seenId_;
    allLoaded_ = readFailed_;
    FetchMore();
    emit RowsChanged();
}

bool StationJournalList::FetchMore() {
    if (allLoaded_) {
        return false;
    }
    std::optional<HistoryCursor> after;
    if (!shown_.empty()) {
        after = HistoryCursor{shown_.back().time, shown_.back().id};
    }
    const std::vector<HistoryEntry> page = reader_.Page(filter_, after, kPageRows);
    allLoaded_ = static_cast<int>(page.size()) < kPageRows;
    if (page.empty()) {
        return false;
    }
    Append(page);
    emit RowsChanged();
    return true;
}

void StationJournalList::Append(const std::vector<HistoryEntry>& entries) {
    std::vector<ReportRow> rows;
    rows.reserve(entries.size());
    for (const HistoryEntry& entry : entries) {
        shown_.push_back({entry.time, entry.id, IsUnacknowledgedAlarm(entry)});
        rows.push_back(MakeStationJournalRow(entry));
    }
    Measure(rows);
    Insert(Model().RowCount(), std::move(rows));
}

bool StationJournalList::Refresh() {
    if (readFailed_) {
        Reset(filter_);  // the file may be there now
        return !readFailed_;
    }
    const int64_t from = std::max<int64_t>(seenId_ - kIdSlack, 0);
    const std::optional<HistoryChanges> changes = reader_.ChangesSince(from);
    if (!changes) {
        return false;
    }
    int inserted = 0;
    for (int64_t after = from;;) {
        std::vector<HistoryEntry> entries = reader_.Since(filter_, after, kSinceRows);
        const bool more = static_cast<int>(entries.size()) == kSinceRows;
        if (!entries.empty()) {
            after = entries.back().id;
        }
        inserted += Merge(std::move(entries));
        if (!more) {
            break;
        }
    }
    seenId_ = std::max(seenId_, changes->lastId);
    bool changed = inserted > 0;
    if (changes->lastAcknowledgement > acknowledgement_) {
        acknowledgement_ = changes->lastAcknowledgement;
        changed = RereadMarked() || changed;
    }
    if (changed) {
        emit RowsChanged();
    }
    return changed;
}

size_t StationJournalList::PositionOf(int64_t time, int64_t id) const {
    const auto at = std::lower_bound(shown_.begin(), shown_.end(), std::make_pair(time, id),
                                     [](const Shown& row, const std::pair<int64_t, int64_t>& key) {
                                         return Above(row.time, row.id, key.first, key.second);
                                     });
    return static_cast<size_t>(at - shown_.begin());
}

int StationJournalList::Merge(std::vector<HistoryEntry> entries) {
    std::sort(entries.begin(), entries.end(), [](const HistoryEntry& a, const HistoryEntry& b) {
        return Above(a.time, a.id, b.time, b.id);
    });
    // Positions among the rows as they are now: entries bound for one place form one block.
    std::vector<std::pair<size_t, std::vector<HistoryEntry>>> blocks;
    for (HistoryEntry& entry : entries) {
        const size_t at = PositionOf(entry.time, entry.id);
        if (at < shown_.size() && shown_[at].id == entry.id) {
            continue;  // a page brought it already
        }
        if (at == shown_.size() && !allLoaded_) {
            continue;  // below the rows read so far: a later page brings it
        }
        if (blocks.empty() || blocks.back().first != at) {
            blocks.emplace_back(at, std::vector<HistoryEntry>{});
        }
        blocks.back().second.push_back(std::move(entry));
    }
    // Rows put above the top row push it down; the operator keeps looking at the same entries.
    // At the very top the new entries are what he should see.
    const int top = verticalScrollBar()->value();
    int above = 0;
    int inserted = 0;
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
        const auto& [at, blockEntries] = *block;
        std::vector<Shown> shown;
        std::vector<ReportRow> rows;
        for (const HistoryEntry& entry : blockEntries) {
            shown.push_back({entry.time, entry.id, IsUnacknowledgedAlarm(entry)});
            rows.push_back(MakeStationJournalRow(entry));
        }
        shown_.insert(shown_.begin() + static_cast<std::ptrdiff_t>(at), shown.begin(), shown.end());
        const int count = static_cast<int>(rows.size());
        Measure(rows);
        Insert(static_cast<int>(at), std::move(rows));
        inserted += count;
        if (top > 0 && static_cast<int>(at) <= top) {
            above += count;
        }
    }
    if (above > 0) {
        executeDelayedItemsLayout();  // the scroll range must know the new rows
        verticalScrollBar()->setValue(top + above);
    }
    return inserted;
}

bool StationJournalList::RereadMarked() {
    std::vector<int64_t> ids;
    for (const Shown& row : shown_) {
        if (row.marked) {
            ids.push_back(row.id);
        }
    }
    bool changed = false;
    for (const HistoryEntry& fresh : reader_.Entries(ids)) {
        const size_t at = PositionOf(fresh.time, fresh.id);
        if (at >= shown_.size() || shown_[at].id != fresh.id) {
            continue;
        }
        shown_[at].marked = IsUnacknowledgedAlarm(fresh);
        const ReportRow row = MakeStationJournalRow(fresh);
        Measure({row});
        changed = Model().Update(static_cast<int>(at), row) || changed;
    }
    if (changed) {
        FitColumns(ClientWidth());
    }
    return changed;
}

bool StationJournalList::HasMarkedRows() const {
    return std::any_of(shown_.begin(), shown_.end(), [](const Shown& row) { return row.marked; });
}

std::vector<int64_t> StationJournalList::SelectedIds(bool unacknowledgedOnly) const {
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<int64_t> ids;
    for (const QModelIndex& index : rows) {
        const Shown& row = shown_[static_cast<size_t>(index.row())];
        if (!unacknowledgedOnly || row.marked) {
            ids.push_back(row.id);
        }
    }
    return ids;
}

void StationJournalList::FetchIfNearEnd() {
    if (allLoaded_) {
        return;
    }
    const int lastInView = rowAt(viewport()->height() - 1);
    if (lastInView < 0 || lastInView >= Model().RowCount() - kFetchMargin) {
        FetchMore();
    }
}

void StationJournalList::Measure(const std::vector<ReportRow>& rows) {
    // Text is laid out in fractions of a pixel: a width rounded down cuts the last letter.
    const QFontMetricsF metrics(font());
    // The grid line takes a pixel of the column.
    const int margin = CellMargin() + 1;
    for (const ReportRow& row : rows) {
        for (int column = 0; column < std::min<int>(row.cells.size(), needed_.size()); ++column) {
            const auto text =
                static_cast<int>(std::ceil(metrics.horizontalAdvance(row.cells[column])));
            int& needed = needed_[static_cast<size_t>(column)];
            needed = std::max(needed, text + margin);
        }
    }
}

void StationJournalList::FitColumns(int clientWidth) {
    if (needed_.size() != static_cast<size_t>(Model().columnCount())) {
        return;  // before the first reset
    }
    int others = 0;
    for (int column = 0; column < Model().columnCount(); ++column) {
        if (column != kJournalTextColumn) {
            setColumnWidth(column, needed_[static_cast<size_t>(column)]);
            others += needed_[static_cast<size_t>(column)];
        }
    }
    const int text = std::min(needed_[kJournalTextColumn], kMaxTextWidth);
    setColumnWidth(kJournalTextColumn, std::max({clientWidth - others, text, kMinTextWidth}));
}

void StationJournalList::resizeEvent(QResizeEvent* event) {
    ReportListView::resizeEvent(event);
    // Only this list's own column moves, and the vertical bar is always there: fitting at
    // once cannot make the layout swing.
    FitColumns(ClientWidth());
    FetchIfNearEnd();
}

}  // namespace tavrin
