#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "history/history_reader.h"
#include "platform/clock.h"
#include "ui/station_journal/station_journal_counter.h"
#include "ui/station_journal/station_journal_filter_bar.h"

class QLabel;
class QPushButton;

namespace tavrin {

class HistoryChangeRelay;
class HistoryStore;
class AlarmLoadWindow;
class StationJournalList;

// What the journal window works with; nothing of the Engine.
struct StationJournalSetup {
    HistoryStore& store;
    // The store's one change relay, shared with the status line.
    HistoryChangeRelay& changes;
    // The desktop user's login name: acknowledgements are made in it.
    std::string user;
    // The controllers offered by the controller filter.
    std::vector<StationJournalController> controllers;
    Clock& clock = SystemClock::Instance();
};

// "Журнал станции": the station's own journal over all controllers, newest first, filtered by
// period, controller and kind; unacknowledged alarm entries in the strip's red until an
// operator acknowledges them here; the export of all the filter shows. A window of its own
// that stays beside the frame; it follows the store's commits, at most every kRefreshMs.
class StationJournalWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 300;
    // Recounting the filter's entries reads all of them where no index serves it; while
    // entries keep coming, the count is made again at most this often.
    static constexpr int kRecountMs = 5000;

    explicit StationJournalWindow(const StationJournalSetup& setup, QWidget* parent = nullptr);
    ~StationJournalWindow() override;

    void SetControllers(const std::vector<StationJournalController>& controllers);
    // Shows the window in front, with the choices it had.
    void ShowJournal();
    // Shows the window in front at the alarm entries no operator has acknowledged, over the
    // whole journal and every controller (the status line's count).
    void ShowUnacknowledgedAlarms();
    // The work of a refresh, at once instead of on the timer.
    void RefreshNow();

    StationJournalFilterBar* Filters() const { return filters_; }
    StationJournalList* List() const { return list_; }
    QPushButton* AcknowledgeButton() const { return acknowledge_; }
    QPushButton* AcknowledgeAllButton() const { return acknowledgeAll_; }
    QPushButton* ExportButton() const { return export_; }
    QPushButton* AlarmLoadButton() const { return alarmLoad_; }
    // "Нагрузка тревог" once opened, else null.
    AlarmLoadWindow* AlarmLoad() const { return alarmLoadWindow_; }
    QLabel* StatusLabel() const { return status_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Apply();
    void OnStoreChanged();
    void OnCounted(qint64 count);
    void Count();
    void RecountSoon();
    void AcknowledgeSelected();
    void AcknowledgeAll();
    void Export();
    void ShowAlarmLoad();
    void UpdateStatus();
    void UpdateButtons();

    HistoryStore& store_;
    const std::string user_;
    Clock& clock_;
    HistoryReader reader_;
    StationJournalCounter counter_;
    StationJournalFilterBar* filters_ = nullptr;
    StationJournalList* list_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* acknowledge_ = nullptr;
    QPushButton* acknowledgeAll_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* alarmLoad_ = nullptr;
    AlarmLoadWindow* alarmLoadWindow_ = nullptr;
    QTimer refreshTimer_;
    QTimer recountTimer_;
    QElapsedTimer lastCount_;
    bool missedChanges_ = false;  // the store changed while the window was hidden
    int64_t matching_ = -1;       // entries the filter matches, -1 until counted
};

}  // namespace tavrin
