/*
 * Holds report rows as texts plus a 32-bit value and serves them to a Qt view. Replacing or
 * inserting rows goes through Qt's begin/end calls, while an in-place update keeps the row count
 * and announces changes with dataChanged. Colours are not stored: data() asks the colour rule for
 * them when the view paints. FitReportColumns stands apart as plain arithmetic on widths and
 * touches no model.
 */
#include "ui/report/report_list_model.h"

#include <QBrush>
#include <algorithm>

namespace tavrin {

std::vector<int> FitReportColumns(const std::vector<ReportColumn>& columns, int clientWidth,
                                  int lastColumnReserve, int extraWidth) {
    std::vector<int> widths;
    if (columns.empty()) {
        return widths;
    }
    const int extra = std::max(extraWidth, 0);
    const size_t last = columns.size() - 1;
    int growing = 1;  // the last column
    for (size_t column = 0; column < last; ++column) {
        widths.push_back(columns[column].width);
        growing += columns[column].grows ? 1 : 0;
    }
    // Integer division: with 100 extra pixels, two growing columns and the last one, growing is 3
    // and each share is 33.
    const int share = extra / growing;
    for (size_t column = 0; column < last; ++column) {
        widths[column] += columns[column].grows ? share : 0;
    }
    // The reserve comes from the caller and is not derived from the other widths. A client width
    // of 700, extra 100 and reserve 320 give 280, unless the column's own width is larger.
    const int lastAtDefault =
        std::max(clientWidth - extra - lastColumnReserve, columns[last].width);
    // The last column also takes the rounding remainder, so no pixel of the extra is lost: 280 +
    // 100 - 33 * 2 = 314.
    widths.push_back(lastAtDefault + extra - share * (growing - 1));
    return widths;
}

ReportListModel::ReportListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ReportListModel::SetColumns(const std::vector<ReportColumn>& columns) {
    beginResetModel();
    columns_ = columns;
    // Old rows go in the same reset, so the view never shows them under new columns; the caller
    // has to supply rows again.
    rows_.clear();
    endResetModel();
}

void ReportListModel::SetColourRule(ColourRule rule) {
    colourRule_ = std::move(rule);
    Recolour();
}

void ReportListModel::Reset(std::vector<ReportRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void ReportListModel::Insert(int at, std::vector<ReportRow> rows) {
    // An empty insert would give beginInsertRows a last row before its first.
    if (rows.empty()) {
        return;
    }
    at = std::clamp(at, 0, RowCount());
    // The range is inclusive: three rows at 5 are announced as 5 to 7. The clamp above turns a
    // position out of range into a prepend or an append.
    beginInsertRows(QModelIndex(), at, at + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.begin() + at, std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    endInsertRows();
}

bool ReportListModel::Update(int row, const ReportRow& fresh) {
    if (row < 0 || row >= RowCount()) {
        return false;
    }
    ReportRow& shown = rows_[static_cast<size_t>(row)];
    const int columns = columnCount();
    if (shown.itemData != fresh.itemData) {
        shown = fresh;
        // Without a role list, dataChanged covers all roles, colours included.
        emit dataChanged(index(row, 0), index(row, columns - 1));
        return true;
    }
    bool changed = false;
    for (int column = 0; column < columns; ++column) {
        // A cell missing from the fresh row counts as empty, so a shorter row blanks the old text:
        // two cells for four columns clear columns 2 and 3.
        const QString text = column < fresh.cells.size() ? fresh.cells[column] : QString();
        if (column >= shown.cells.size()) {
            shown.cells.resize(column + 1);
        }
        if (shown.cells[column] != text) {
            shown.cells[column] = text;
            emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
            changed = true;
        }
    }
    return changed;
}

void ReportListModel::Recolour() {
    // With no rows or no columns there is no valid index to report.
    if (!rows_.empty() && !columns_.empty()) {
        emit dataChanged(index(0, 0), index(RowCount() - 1, columnCount() - 1),
                         {Qt::ForegroundRole, Qt::BackgroundRole});
    }
}

int ReportListModel::rowCount(const QModelIndex& parent) const {
    // The table is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : RowCount();
}

int ReportListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= RowCount()) {
        return {};
    }
    const ReportRow& row = rows_[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return index.column() < row.cells.size() ? row.cells[index.column()] : QString();
        case kItemDataRole:
            return row.itemData;
        case Qt::ForegroundRole:
        case Qt::BackgroundRole: {
            if (!colourRule_) {
                return {};
            }
            // The rule runs again for each colour role of a cell, so it should be cheap and depend
            // on the row, the column and inputs whose change is followed by Recolour().
            const ReportCellColours colours = colourRule_(row, index.column());
            const std::optional<QColor>& colour =
                role == Qt::ForegroundRole ? colours.text : colours.background;
            return colour ? QVariant(QBrush(*colour)) : QVariant();
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= 0 && section < columnCount()) {
        if (role == Qt::DisplayRole) {
            return columns_[static_cast<size_t>(section)].title;
        }
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    return {};
}

Qt::ItemFlags ReportListModel::flags(const QModelIndex& index) const {
    // Rows are never edited; they are selected only in tables that act on a row.
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return rowsSelectable_ ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

}  // namespace tavrin
