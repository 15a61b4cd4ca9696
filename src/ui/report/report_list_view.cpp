/*
 * Shows a ReportListModel in a table and manages its column widths. Resizes and a new extra width
 * only raise a flag, which FitIfResized later turns into one fit; setting columns, rebuilding and
 * inserting fit at once. The fit gives growing columns their share only when that share changes,
 * but sets the last column each time. Texts that are still cut can be read through a tooltip built
 * by HiddenTextAt.
 */
#include "ui/report/report_list_view.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <algorithm>

namespace tavrin {

// The model is a member and also a QObject child of the view. Members are destroyed before the
// QObject base deletes its children, so the model has left the child list by then and is not
// deleted twice.
ReportListView::ReportListView(QWidget* parent) : QTableView(parent), model_(this) {
    setModel(&model_);
    setShowGrid(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::StyledPanel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    // FitColumns sizes the last column, so Qt must not stretch it; Interactive mode below lets the
    // operator drag the borders.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void ReportListView::SetColumns(const std::vector<ReportColumn>& columns, int lastColumnReserve) {
    columns_ = columns;
    lastColumnReserve_ = lastColumnReserve;
    // The loop below puts the columns back at their own widths, so no share is applied yet. The
    // closing FitColumns adds it again when extraWidth_ is not zero.
    appliedExtraWidth_ = 0;
    model_.SetColumns(columns);
    for (size_t column = 0; column < columns.size(); ++column) {
        setColumnWidth(static_cast<int>(column), columns[column].width);
    }
    FitColumns();
}

void ReportListView::EnableRowSelection() {
    model_.SetRowsSelectable(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

void ReportListView::Rebuild(std::vector<ReportRow> rows) {
    // Painting stays off until the model has finished its reset.
    setUpdatesEnabled(false);
    model_.Reset(std::move(rows));
    setUpdatesEnabled(true);
    FitColumns();
}

void ReportListView::Insert(int at, std::vector<ReportRow> rows) {
    if (rows.empty()) {
        return;
    }
    setUpdatesEnabled(false);
    model_.Insert(at, std::move(rows));
    setUpdatesEnabled(true);
    FitColumns();
}

bool ReportListView::FitIfResized() {
    if (!resized_) {
        return false;
    }
    // Cleared before the fit, so a resize that arrives during it is kept for the next call.
    resized_ = false;
    FitColumns();
    return true;
}

void ReportListView::SetExtraWidth(int pixels) {
    // An unchanged value raises no flag, so a layout can pass its width repeatedly without causing
    // a fit.
    if (pixels != extraWidth_) {
        extraWidth_ = pixels;
        resized_ = true;
    }
}

void ReportListView::FitColumns(int clientWidth) {
    const std::vector<int> widths =
        FitReportColumns(columns_, clientWidth, lastColumnReserve_, extraWidth_);
    if (widths.empty()) {
        return;
    }
    // A growing column is set only when its share changes, so a column the operator has
    // dragged wider keeps its width through the refreshes.
    if (appliedExtraWidth_ != extraWidth_) {
        appliedExtraWidth_ = extraWidth_;
        for (size_t column = 0; column + 1 < widths.size(); ++column) {
            if (columns_[column].grows) {
                setColumnWidth(static_cast<int>(column), widths[column]);
            }
        }
    }
    // Unlike the growing columns, the last one is set on each fit, so a width dragged by the
    // operator lasts only until then. Other fixed columns are not touched here.
    setColumnWidth(static_cast<int>(widths.size() - 1), widths.back());
}

void ReportListView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    resized_ = true;
}

int ReportListView::CellMargin() const {
    // One pixel more than the style's margin, on both sides: a margin of 2 gives 6.
    return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
}

std::vector<int> ReportListView::ContentWidths() const {
    const int columns = model_.columnCount();
    std::vector<int> widths(static_cast<size_t>(std::max(columns, 0)));
    const QFontMetrics metrics = fontMetrics();
    // The grid line takes a pixel of the column.
    const int margin = CellMargin() + (showGrid() ? 1 : 0);
    for (int column = 0; column < columns; ++column) {
        // Starting from the header's hint keeps the title whole even when there are no rows.
        widths[static_cast<size_t>(column)] = horizontalHeader()->sectionSizeHint(column);
    }
    for (int row = 0; row < model_.RowCount(); ++row) {
        const QStringList& cells = model_.Row(row).cells;
        // Rows may have fewer or more cells than there are columns; only the common part is
        // measured.
        for (int column = 0; column < std::min(columns, static_cast<int>(cells.size())); ++column) {
            int& width = widths[static_cast<size_t>(column)];
            // The cell is drawn as it is, trailing blanks and all: measured so, it is never cut.
            width = std::max(width, metrics.horizontalAdvance(cells[column]) + margin);
        }
    }
    return widths;
}

// Narrow columns cut their texts; the operator reads a cut cell by hovering over it.
QString ReportListView::HiddenTextAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) {
        return {};
    }
    // Trimmed, so a cell that loses only outer blanks gets no tooltip. In a cell 80 pixels wide
    // with a margin of 6, a text of 74 fits and one of 75 is shown.
    const QString text = index.data(Qt::DisplayRole).toString().trimmed();
    const int room = visualRect(index).width() - CellMargin();
    return fontMetrics().horizontalAdvance(text) > room ? text : QString();
}

bool ReportListView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return QTableView::viewportEvent(event);
    }
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString text = HiddenTextAt(help->pos());
    if (text.isEmpty()) {
        QToolTip::hideText();
    } else {
        // Passing the cell's rectangle makes Qt hide the tooltip once the mouse leaves that cell.
        QToolTip::showText(help->globalPos(), text, viewport(), visualRect(indexAt(help->pos())));
    }
    // The event counts as handled in both cases, so the base class does not look for a tooltip of
    // its own.
    return true;
}

}  // namespace tavrin
