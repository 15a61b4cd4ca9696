/*
 * Ties the filter choices, the list of entries, the background count and the buttons into one
 * journal window over the history store. A change of the filter goes through Apply, which reloads
 * the list and asks for a new count; a commit in the store goes through the refresh timer to
 * RefreshNow, which merges into the rows already shown. The answer of the counter comes back in
 * OnCounted and only touches the status line. Acknowledging writes to the store and leaves the
 * rows alone: they change when a later refresh sees the acknowledgement.
 */
#include "ui/station_journal/station_journal_window.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "history/history_store.h"
#include "ui/report/report_export.h"
#include "ui/station_journal/alarm_load_window.h"
#include "ui/station_journal/history_change_relay.h"
#include "ui/station_journal/station_journal_cells.h"
#include "ui/station_journal/station_journal_export.h"
#include "ui/station_journal/station_journal_list.h"

namespace tavrin {
namespace {

constexpr const char* kExportPrefix = "station-journal";

}  // namespace

// The store, the clock and the change relay are held or connected by reference, so the store and
// clock must outlive the window; the user's name is copied, and the setup itself may go after the
// call.
StationJournalWindow::StationJournalWindow(const StationJournalSetup& setup, QWidget* parent)
    : QWidget(parent, Qt::Window),
      store_(setup.store),
      user_(setup.user),
      clock_(setup.clock),
      reader_(setup.store.File()),
      counter_(setup.store.File()) {
    setWindowTitle(QStringLiteral("Журнал станции"));
    // Closing the journal never ends the station, even with the frame in the tray.
    setAttribute(Qt::WA_QuitOnClose, false);

    filters_ = new StationJournalFilterBar(this, clock_);
    // Filled before Changed is connected: Apply needs list_, the status label and the buttons,
    // none of which exist yet.
    filters_->SetControllers(setup.controllers);
    list_ = new StationJournalList(this, reader_);
    status_ = new QLabel(this);
    acknowledge_ = new QPushButton(QStringLiteral("Подтвердить"), this);
    acknowledgeAll_ = new QPushButton(QStringLiteral("Подтвердить все"), this);
    export_ = new QPushButton(QStringLiteral("Экспорт..."), this);
    alarmLoad_ = new QPushButton(QStringLiteral("Нагрузка тревог…"), this);
    for (QPushButton* button : {acknowledge_, acknowledgeAll_, export_, alarmLoad_}) {
        button->setAutoDefault(false);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(acknowledge_);
    buttons->addWidget(acknowledgeAll_);
    buttons->addSpacing(12);
    buttons->addWidget(export_);
    buttons->addWidget(alarmLoad_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filters_);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    resize(1100, 640);

    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(kRefreshMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &StationJournalWindow::RefreshNow);
    recountTimer_.setSingleShot(true);
    connect(&recountTimer_, &QTimer::timeout, this, &StationJournalWindow::Count);
    connect(&setup.changes, &HistoryChangeRelay::Changed, this,
            &StationJournalWindow::OnStoreChanged);
    connect(&counter_, &StationJournalCounter::Counted, this, &StationJournalWindow::OnCounted);
    connect(filters_, &StationJournalFilterBar::Changed, this, &StationJournalWindow::Apply);
    connect(list_, &StationJournalList::RowsChanged, this, [this] {
        UpdateStatus();
        UpdateButtons();
    });
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &StationJournalWindow::UpdateButtons);
    connect(acknowledge_, &QPushButton::clicked, this, &StationJournalWindow::AcknowledgeSelected);
    connect(acknowledgeAll_, &QPushButton::clicked, this, &StationJournalWindow::AcknowledgeAll);
    connect(export_, &QPushButton::clicked, this, &StationJournalWindow::Export);
    connect(alarmLoad_, &QPushButton::clicked, this, &StationJournalWindow::ShowAlarmLoad);
    // The first load comes last, when everything Apply touches is made and connected.
    Apply();
}

StationJournalWindow::~StationJournalWindow() {
    // The children outlive this object's members; the list reads through reader_ and tells
    // this window of its rows, so it goes now, while both are whole and after it stops telling.
    filters_->disconnect(this);
    // The selection model is a sender of its own, so disconnecting the list would not silence it.
    list_->selectionModel()->disconnect(this);
    list_->disconnect(this);
    // Deleting a child takes it out of its parent's children, so the QWidget destructor does not
    // delete it again.
    delete list_;
}

void StationJournalWindow::SetControllers(
    const std::vector<StationJournalController>& controllers) {
    filters_->SetControllers(controllers);
}

void StationJournalWindow::ShowJournal() {
    show();
    // show() alone leaves a minimized window minimized, hence the flag is cleared here.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

void StationJournalWindow::ShowUnacknowledgedAlarms() {
    // Changed runs Apply before the window comes up, which also clears missedChanges_, so showing
    // it does not read a second time.
    filters_->Reset(true);
    ShowJournal();
}

// The list is read afresh, so a pending refresh has nothing to add and is dropped. The old count
// belongs to the old filter: -1 keeps it out of the status line until the new one arrives.
void StationJournalWindow::Apply() {
    refreshTimer_.stop();
    missedChanges_ = false;
    matching_ = -1;
    list_->Reset(filters_->Filter());
    Count();
    UpdateStatus();
    UpdateButtons();
}

void StationJournalWindow::OnStoreChanged() {
    // A hidden window only notes it; showing it again catches up.
    if (!isVisible()) {
        missedChanges_ = true;
    } else if (!refreshTimer_.isActive()) {
        // A running timer is not restarted, or steady commits would put the refresh off for ever.
        // Changes at 0, 100 and 250 ms give one refresh at about 300 ms.
        refreshTimer_.start();
    }
}

void StationJournalWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (missedChanges_) {
        RefreshNow();
    }
}

void StationJournalWindow::RefreshNow() {
    refreshTimer_.stop();
    missedChanges_ = false;
    if (list_->Refresh()) {
        RecountSoon();
    }
}

void StationJournalWindow::Count() {
    recountTimer_.stop();
    lastCount_.start();
    counter_.Request(list_->Filter());
}

// Waits out what is left of kRecountMs since the last request: 2000 ms after it the timer gets
// 3000 ms, 7000 ms after it 0. Further calls during the wait add nothing.
void StationJournalWindow::RecountSoon() {
    if (!recountTimer_.isActive()) {
        const qint64 since = lastCount_.isValid() ? lastCount_.elapsed() : kRecountMs;
        recountTimer_.start(static_cast<int>(std::max<qint64>(kRecountMs - since, 0)));
    }
}

void StationJournalWindow::OnCounted(qint64 count) {
    matching_ = count;
    UpdateStatus();
}

void StationJournalWindow::AcknowledgeSelected() {
    // Selected rows that are not unacknowledged alarms are left out, so a mixed selection is fine.
    const std::vector<int64_t> ids = list_->SelectedIds(true);
    if (!ids.empty()) {
        store_.Acknowledge(ids, user_, clock_.Now());
    }
}

void StationJournalWindow::AcknowledgeAll() {
    // What the filter shows, not alarms committed since the operator last saw the list.
    HistoryFilter filter = list_->Filter();
    // An empty list gives 0 as its newest time, which would pull the end of the period down to 0.
    if (list_->Model().RowCount() > 0) {
        filter.to = std::min(filter.to, list_->NewestTime());
    }
    store_.AcknowledgeAll(filter, user_, clock_.Now());
}

void StationJournalWindow::Export() {
    const HistoryFilter filter = list_->Filter();
    const QString name = filter.address
                             ? ExportFileName(kExportPrefix, *filter.address)
                             : QStringLiteral("%1.csv").arg(QString::fromUtf8(kExportPrefix));
    ExportCsv(this, name, [this, &filter] {
        return ReadStationJournalExport(this, store_.File(), filter, {.expected = matching_});
    });
}

void StationJournalWindow::ShowAlarmLoad() {
    // Made on first use: most sessions never open it.
    if (alarmLoadWindow_ == nullptr) {
        alarmLoadWindow_ = new AlarmLoadWindow(store_.File(), clock_, this);
    }
    alarmLoadWindow_->ShowReport();
}

void StationJournalWindow::UpdateStatus() {
    if (list_->ReadFailed()) {
        status_->setText(QStringLiteral("Не удалось прочитать журнал станции: %1")
                             .arg(QString::fromStdString(store_.File().string())));
        return;
    }
    QString text = QStringLiteral("Показано записей: %1").arg(list_->Model().RowCount());
    // Zero is a real count and is shown; only -1 means not counted yet.
    if (matching_ >= 0) {
        text += QStringLiteral(", по фильтру: %1").arg(matching_);
    }
    status_->setText(text);
}

void StationJournalWindow::UpdateButtons() {
    acknowledge_->setEnabled(!list_->SelectedIds(true).empty());
    // With pages still unread, an unacknowledged alarm may lie below the rows: 500 rows without a
    // marked one keep the button on until the rest is read. After a failed read there are no rows
    // and AllLoaded is true, so both acknowledge buttons are off.
    acknowledgeAll_->setEnabled(list_->Filter().alarms &&
                                (list_->HasMarkedRows() || !list_->AllLoaded()));
    export_->setEnabled(!list_->ReadFailed());
}

}  // namespace tavrin
