/*
 * Drives a journal list from engine notifications, the timer and the combos. A new-records
 * notification just sets a flag and the next timer tick merges the list, so a burst of
 * notifications costs one refresh. A controller state change, like a switch of controller, resets
 * the combos and rebuilds the rows at once. Derived constructors must call FinishJournal, since
 * list_ and order_ are null until then and are used unchecked.
 */
#include "ui/journals/journal_content_window.h"

#include <QPainter>

#include "engine/notification_ids.h"
#include "ui/draw/view_button.h"
#include "ui/journals/journal_list_window.h"
#include "ui/journals/journal_view_combos.h"
#include "ui/monitor_context.h"
#include "ui/report/report_export.h"

namespace tavrin {

namespace {
constexpr int kComboTop = 22;
constexpr int kComboGap = 10;
}  // namespace

JournalContentWindow::JournalContentWindow(QWidget* parent, uint8_t address, QString title,
                                           uint32_t journalNotification, const char* exportPrefix)
    : ReportViewContent(parent, address, std::move(title),
                        {NOTIFY_CONTROLLER_STATE, journalNotification}, 500),
      journalNotification_(journalNotification),
      exportPrefix_(exportPrefix) {}

void JournalContentWindow::FinishJournal(JournalListWindow* list, JournalViewFilterCombo* filter) {
    list_ = list;
    filter_ = filter;
    if (filter_ != nullptr) {
        connect(filter_, &QComboBox::currentIndexChanged, this,
                &JournalContentWindow::OnFilterChanged);
    }
    order_ = new JournalViewDirCombo(this);
    connect(order_, &QComboBox::currentIndexChanged, this, &JournalContentWindow::OnOrderChanged);
    FinishCreation();
    // The first fill happens here, without waiting for a notification.
    list_->Refresh();
    SaveButton()->setEnabled(AppEngine().Snapshot(Address()).IsControllerReady());
}

void JournalContentWindow::SwitchController(uint8_t address) {
    SetAddress(address);
    // Both addresses must change before Restart, which reads the snapshot of Address() for the
    // button and that of the list's own address for the rows.
    list_->SetAddress(address);
    Restart();
}

void JournalContentWindow::Restart() {
    // RebuildRows below fetches the journal anew, so a pending merge has nothing left to add.
    newRecords_ = false;
    order_->Reset(JournalListWindow::kNewestFirst);
    // Set directly, so the list's order does not depend on whether Reset makes the combo emit its
    // signal.
    list_->SetOrder(JournalListWindow::kNewestFirst);
    if (filter_ != nullptr) {
        filter_->Reset(0);
    }
    list_->SetFilter(0);
    list_->RebuildRows();
    SaveButton()->setEnabled(AppEngine().Snapshot(Address()).IsControllerReady());
}

void JournalContentWindow::OnNotification(uint32_t id, uintptr_t) {
    if (id == NOTIFY_CONTROLLER_STATE) {
        Restart();
    } else if (id == journalNotification_) {
        newRecords_ = true;
    }
}

void JournalContentWindow::OnTimer() {
    list_->FitIfResized();
    if (newRecords_) {
        list_->Refresh();
    }
    newRecords_ = false;
}

void JournalContentWindow::OnOrderChanged(int index) {
    // Every index but 1, including Qt's -1 for no selection, gives newest first.
    list_->SetOrder(index == 1 ? JournalListWindow::kOldestFirst : JournalListWindow::kNewestFirst);
    list_->RebuildRows();
}

void JournalContentWindow::OnFilterChanged(int index) {
    list_->SetFilter(index);
    list_->RebuildRows();
}

void JournalContentWindow::Layout() {
    const int left = ColumnLeft();
    const int right = left + ColumnWidth();
    list_->setGeometry(EdgeRect(left, 48, right, height() - 42));
    int comboRight = right;
    if (filter_ != nullptr) {
        filter_->setGeometry(comboRight - ViewCombo::kWidth, kComboTop, ViewCombo::kWidth,
                             ViewCombo::kHeight);
        // With a filter the order combo moves left by kWidth + 10; without one it takes the right
        // edge itself.
        comboRight -= ViewCombo::kWidth + kComboGap;
    }
    order_->setGeometry(comboRight - ViewCombo::kWidth, kComboTop, ViewCombo::kWidth,
                        ViewCombo::kHeight);
}

void JournalContentWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintTitle(painter, TitleRect());
}

void JournalContentWindow::Export() {
    ExportCsv(this, ExportFileName(exportPrefix_, Address()),
              [this] { return list_->ExportLines(); });
}

}  // namespace tavrin
