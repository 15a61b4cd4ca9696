#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tavrin {

// One row of a report table: its cell texts and the 32 bits the table keeps with it (the
// sensor index and state classes, a journal record number and class, ...).
struct ReportRow {
    QStringList cells;
    uint32_t itemData = 0;
};

// Text and background of one cell; an empty colour leaves the list's own.
struct ReportCellColours {
    std::optional<QColor> text;
    std::optional<QColor> background;
};

// A table's column. The width is the column's at the window's default size and the least it
// gets. The last column takes what the others leave; a list wider than at the default size
// shares the extra between the last column and the ones that grow (names: texts that are cut
// first).
struct ReportColumn {
    QString title;
    int width = 0;  // pixels
    bool grows = false;
};

// The width of a view's content column (its tables) about the frame's default size; a wider
// window gives the tables the difference as extra width.
inline constexpr int kDefaultContentWidth = 1000;

// Column widths for a list's client width: every column its own width, the last column
// clientWidth - extraWidth - lastColumnReserve (never less than its own width), and
// extraWidth shared equally by the growing columns and the last one.
std::vector<int> FitReportColumns(const std::vector<ReportColumn>& columns, int clientWidth,
                                  int lastColumnReserve, int extraWidth);

// The rows of a report table. Tables state their columns and a colour rule; the rows come
// from a full rebuild, are inserted where new records belong, or are updated in place, and
// an update in place reports only the cells that changed (no flicker, scroll position and
// selection kept).
class ReportListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Colours of a cell from its row (texts and item data) and column.
    using ColourRule = std::function<ReportCellColours(const ReportRow& row, int column)>;
    static constexpr int kItemDataRole = Qt::UserRole;

    explicit ReportListModel(QObject* parent = nullptr);

    void SetColumns(const std::vector<ReportColumn>& columns);
    const std::vector<ReportColumn>& Columns() const { return columns_; }
    void SetColourRule(ColourRule rule);

    // Replaces every row (one model reset).
    void Reset(std::vector<ReportRow> rows);
    // Puts rows in front of row `at` (at = RowCount() appends).
    void Insert(int at, std::vector<ReportRow> rows);
    // Takes the row's new texts and item data, reporting the cells whose text changed; a
    // changed item data may change every colour of the row, so the whole row is reported.
    // False when nothing changed.
    bool Update(int row, const ReportRow& fresh);
    // Recolours every cell (a colour rule whose inputs changed).
    void Recolour();
    // Rows of tables that act on a chosen row can be selected; by default they cannot.
    void SetRowsSelectable(bool selectable) { rowsSelectable_ = selectable; }

    int RowCount() const { return static_cast<int>(rows_.size()); }
    const ReportRow& Row(int row) const { return rows_[static_cast<size_t>(row)]; }
    const std::vector<ReportRow>& Rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<ReportColumn> columns_;
    std::vector<ReportRow> rows_;
    ColourRule colourRule_;
    bool rowsSelectable_ = false;
};

}  // namespace tavrin
