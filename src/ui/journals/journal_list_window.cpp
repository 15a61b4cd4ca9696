/*
 * Keeps the rows in step with the engine's journal by merging. Each refresh or export takes a
 * fresh controller snapshot, from which the subclass fills its records and their numbers, oldest
 * first. Refresh compares the count and end numbers with those of the last merge, then adds
 * records older than the oldest row or newer than the newest. A change of order, filter or address
 * therefore needs RebuildRows, because Refresh leaves existing rows as they are.
 */
#include "ui/journals/journal_list_window.h"

#include "ui/monitor_context.h"

namespace tavrin {

JournalListWindow::JournalListWindow(QWidget* parent, uint8_t address, uint32_t numberMask)
    : ReportListView(parent), address_(address), numberMask_(numberMask) {}

bool JournalListWindow::FetchSnapshot(std::vector<uint32_t>& numbers) {
    controller_ = AppEngine().Snapshot(address_);
    return Fetch(controller_, numbers);
}

uint32_t JournalListWindow::RowNumber(int row) const {
    return Model().Row(row).itemData & numberMask_;
}

std::vector<ReportRow> JournalListWindow::RowsOf(const std::vector<uint32_t>& numbers, size_t first,
                                                 size_t last, bool descending) const {
    std::vector<ReportRow> rows;
    for (size_t k = first; k < last; ++k) {
        // With first 2 and last 5, descending visits 4, 3, 2 and ascending 2, 3, 4. The index
        // counts from the start of the whole fetched journal, as MakeRow needs it to find the
        // record.
        const size_t i = descending ? last - 1 - (k - first) : k;
        if (std::optional<ReportRow> row = MakeRow(i, numbers[i])) {
            rows.push_back(std::move(*row));
        }
    }
    return rows;
}

void JournalListWindow::Refresh() {
    std::vector<uint32_t> numbers;
    if (!FetchSnapshot(numbers)) {
        return;
    }
    const size_t count = numbers.size();
    const bool newestFirst = order_ == kNewestFirst;
    ShownRange fetched{count, 0, 0};
    if (count != 0) {
        fetched.top = newestFirst ? numbers.back() : numbers.front();
        fetched.bottom = newestFirst ? numbers.front() : numbers.back();
    }
    if (count != 0 && count == shown_.count && fetched.top == shown_.top &&
        fetched.bottom == shown_.bottom) {
        return;
    }
    shown_ = fetched;
    const int rows = Model().RowCount();
    if (rows == 0) {
        std::vector<ReportRow> all = RowsOf(numbers, 0, count, newestFirst);
        if (!all.empty()) {
            Rebuild(std::move(all));
        }
        return;
    }
    const uint32_t oldestShown = RowNumber(newestFirst ? rows - 1 : 0);
    const uint32_t newestShown = RowNumber(newestFirst ? 0 : rows - 1);
    size_t olderCount = 0;
    size_t newerCount = 0;
    // The counts serve as range lengths because the numbers ascend: with rows 5..8 shown and 3..10
    // fetched, two are older and two newer, giving ranges [0, 2) and [6, 8). Records without a row
    // beyond the end rows are counted again, and MakeRow drops them again.
    for (uint32_t number : numbers) {
        olderCount += (number & numberMask_) < oldestShown ? 1 : 0;
        newerCount += (number & numberMask_) > newestShown ? 1 : 0;
    }
    std::vector<ReportRow> older = RowsOf(numbers, 0, olderCount, newestFirst);
    std::vector<ReportRow> newer = RowsOf(numbers, count - newerCount, count, newestFirst);
    setUpdatesEnabled(false);
    if (newestFirst) {
        Model().Insert(0, std::move(newer));
        Model().Insert(Model().RowCount(), std::move(older));
    } else {
        Model().Insert(0, std::move(older));
        Model().Insert(Model().RowCount(), std::move(newer));
    }
    setUpdatesEnabled(true);
    FitColumns();
}

void JournalListWindow::RebuildRows() {
    Rebuild({});
    // Clearing the range matters too: an unchanged journal would otherwise match it, and Refresh
    // would return with the list empty.
    shown_ = ShownRange{};
    Refresh();
}

std::vector<std::string> JournalListWindow::ExportLines() {
    std::vector<std::string> lines{ExportHeader()};
    std::vector<uint32_t> numbers;
    if (!FetchSnapshot(numbers)) {
        return lines;
    }
    const size_t count = numbers.size();
    for (size_t k = 0; k < count; ++k) {
        const size_t i = order_ == kNewestFirst ? count - 1 - k : k;
        if (std::optional<std::string> line = ExportLine(i)) {
            lines.push_back(std::move(*line));
        }
    }
    return lines;
}

}  // namespace tavrin
