/*
 * Shows and exports measurement records as a time followed by label and reading cells, one pair
 * per slot. The pair count follows the controller's sensor count and sets the columns, row cells
 * and export cells alike, so a change of pairs_ needs BuildColumns with it. SlotCells feeds both
 * rows and export, the latter passing readings through ToDecimalComma. FitColumns combines the
 * even split of MeJournalWidths with the widths the contents need.
 */
#include "ui/journals/me_journal_view_list_window.h"

#include <algorithm>

#include "model/text_forms.h"
#include "recording/csv_format.h"
#include "ui/journals/engine_device_labels.h"
#include "ui/monitor_context.h"

namespace tavrin {

namespace {
constexpr int kMaxLabelWidth = 80;
}  // namespace

// The pair count must not be 0. With 1000 pixels, 8 pairs and 120 for time, a pair gets 110, so
// label and value get 55 each. With 2000 a pair gets 235, so the label stops at 80 and the value
// takes 155.
MeJournalColumnWidths MeJournalWidths(int availableWidth, int pairs, int timeColumn) {
    const int pair = (availableWidth - timeColumn) / pairs;
    const int half = pair / 2;
    MeJournalColumnWidths widths;
    if (half <= kMaxLabelWidth) {
        widths.label = widths.value = half;
    } else {
        widths.label = kMaxLabelWidth;
        widths.value = pair - kMaxLabelWidth;
    }
    // Pixels lost to integer division return to the time column: 1007 pixels with 8 pairs still
    // give 55 and 55, and time grows from 120 to 127.
    widths.time = availableWidth - pairs * (widths.label + widths.value);
    return widths;
}

MeJournalViewListWindow::MeJournalViewListWindow(QWidget* parent, uint8_t address)
    : JournalListWindow(parent, address, 0xFFFFFFFFu) {
    // Asks the engine directly, because the base's own snapshot is filled only by a fetch.
    pairs_ = PairsFor(AppEngine().Snapshot(address).GetSensorCount());
    BuildColumns();
}

bool MeJournalViewListWindow::UpdatePairs() {
    const int pairs = PairsFor(AppEngine().Snapshot(Address()).GetSensorCount());
    // Going from 3 sensors to 8 keeps 8 pairs and the existing columns; a ninth sensor moves to
    // 14.
    if (pairs == pairs_) {
        return false;
    }
    pairs_ = pairs;
    BuildColumns();
    return true;
}

void MeJournalViewListWindow::BuildColumns() {
    std::vector<ReportColumn> columns{{QStringLiteral("Время"), 0}};
    for (int slot = 0; slot < pairs_; ++slot) {
        columns.push_back({QStringLiteral("Датчик"), 0});
        columns.push_back({QStringLiteral("Показания"), 0});
    }
    SetColumns(columns, 0);
}

// The computed widths are the least a column gets: a column whose header or values need more
// gets what they need, and the list scrolls sideways when the columns are wider than it. The
// pairs share what the time column leaves once its own texts fit; it takes the rest.
void MeJournalViewListWindow::FitColumns(int clientWidth) {
    const std::vector<int> needed = ContentWidths();
    auto need = [&needed](int column) {
        return column < static_cast<int>(needed.size()) ? needed[static_cast<size_t>(column)] : 0;
    };
    const MeJournalColumnWidths least =
        MeJournalWidths(clientWidth, pairs_, std::max(kMeJournalTimeColumn, need(0)));
    int pairsWidth = 0;
    for (int slot = 0; slot < pairs_; ++slot) {
        // Slot s owns columns 1 + 2s and 2 + 2s, after the time column: slot 3 has 7 and 8.
        const int label = std::max(least.label, need(1 + 2 * slot));
        const int value = std::max(least.value, need(2 + 2 * slot));
        setColumnWidth(1 + 2 * slot, label);
        setColumnWidth(2 + 2 * slot, value);
        pairsWidth += label + value;
    }
    // Widened pairs take space from the time column first, down to what its own texts need; past
    // that the total exceeds clientWidth.
    setColumnWidth(0, std::max(need(0), clientWidth - pairsWidth));
}

bool MeJournalViewListWindow::Fetch(const ControllerSnapshot& controller,
                                    std::vector<uint32_t>& numbers) {
    return controller.GetMeasurementJournal(records_, numbers);
}

std::pair<std::string, std::string> MeJournalViewListWindow::SlotCells(
    const ControllerMeJournalRecord& record, int slot) const {
    const float reading = record.readings[slot];
    // The empty pair still fills its two cells, which keeps later slots under their own columns.
    if (IsNotSet(reading)) {
        return {};
    }
    // 64-bit so that a corrupt first slot near 2^32 cannot wrap to a small number.
    const uint64_t index = uint64_t{record.firstSlot} + static_cast<uint64_t>(slot);
    // A firstSlot of 10 and slot 2 give sensor number 13. Index 62 gives 63, and higher ones give
    // 65, which SensorLabel maps to index 63.
    const unsigned number = index < 63 ? static_cast<unsigned>(index) + 1 : 65;
    return {EngineDeviceLabels(Controller()).SensorLabel(number), FormatReading(reading)};
}

std::optional<ReportRow> MeJournalViewListWindow::MakeRow(size_t i, uint32_t number) const {
    const ControllerMeJournalRecord& record = records_[i];
    ReportRow row;
    row.cells << QString::fromStdString(FormatTime(record.time, kCsvTimePattern));
    for (int slot = 0; slot < pairs_; ++slot) {
        auto [label, reading] = SlotCells(record, slot);
        row.cells << QString::fromStdString(label) << QString::fromStdString(reading);
    }
    row.itemData = number;
    return row;
}

std::string MeJournalViewListWindow::ExportHeader() const {
    std::vector<std::string> cells{"Время"};
    for (int slot = 0; slot < pairs_; ++slot) {
        cells.emplace_back("Датчик");
        cells.emplace_back("Показания");
    }
    return JoinCsvCells(cells);
}

std::optional<std::string> MeJournalViewListWindow::ExportLine(size_t i) const {
    const ControllerMeJournalRecord& record = records_[i];
    std::vector<std::string> cells{FormatTime(record.time, kCsvTimePattern)};
    for (int slot = 0; slot < pairs_; ++slot) {
        auto [label, reading] = SlotCells(record, slot);
        ToDecimalComma(reading);
        cells.push_back(std::move(label));
        cells.push_back(std::move(reading));
    }
    return JoinCsvCells(cells);
}

}  // namespace tavrin
