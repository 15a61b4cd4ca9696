#pragma once

#include <QTableView>
#include <vector>

#include "ui/report/report_list_model.h"

namespace tavrin {

// The report list every table of the station sits on: grid lines, full-row look, rows that
// are never selected, a header that does not sort. A table gives its columns, a colour rule
// and its rows; the list rebuilds with updates off, merges and updates in place through its
// model, and fits its last column to the client width after a resize when the owner's timer
// asks (fitting on every resize step would fight the layout while a window is dragged).
class ReportListView : public QTableView {
    Q_OBJECT
public:
    explicit ReportListView(QWidget* parent);

    // lastColumnReserve: the last column gets client width - lastColumnReserve (see
    // FitReportColumns).
    void SetColumns(const std::vector<ReportColumn>& columns, int lastColumnReserve);
    // How much wider the list is than at the window's default size; the owner's layout says
    // so, and the growing columns share it.
    void SetExtraWidth(int pixels);
    void SetColourRule(ReportListModel::ColourRule rule) { model_.SetColourRule(std::move(rule)); }

    // One row at a time can be chosen (the tables whose commands act on a row).
    void EnableRowSelection();

    ReportListModel& Model() { return model_; }
    const ReportListModel& Model() const { return model_; }

    // Replaces every row with updates off, then fits the last column.
    void Rebuild(std::vector<ReportRow> rows);
    // Adds rows in front of row `at` with updates off, then fits the last column.
    void Insert(int at, std::vector<ReportRow> rows);

    // Timer side of the deferred fit: fits the columns when the list was resized since the
    // last call; true when it did.
    bool FitIfResized();
    void FitColumns() { FitColumns(viewport()->width()); }
    int ClientWidth() const { return viewport()->width(); }

    // The widths each column needs to show its header and every cell whole.
    std::vector<int> ContentWidths() const;

    // The whole text of the cell under `pos` (viewport coordinates) when its column is too
    // narrow to show it, else empty: what the cell's tooltip shows.
    QString HiddenTextAt(const QPoint& pos) const;

protected:
    // Column widths for a client width; the default is FitReportColumns.
    virtual void FitColumns(int clientWidth);
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

    // Room a cell's text leaves around it.
    int CellMargin() const;

private:
    ReportListModel model_;
    std::vector<ReportColumn> columns_;
    int lastColumnReserve_ = 0;
    int extraWidth_ = 0;
    int appliedExtraWidth_ = 0;  // the share the growing columns were last given
    bool resized_ = false;
};

}  // namespace tavrin
