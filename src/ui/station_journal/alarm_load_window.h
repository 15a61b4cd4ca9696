#pragma once

#include <QFutureWatcher>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <filesystem>

#include "history/alarm_load.h"
#include "platform/clock.h"

class QDateTimeEdit;
class QLabel;
class QPushButton;

namespace tavrin {

class ReportListView;

// "Нагрузка тревог": how many alarms a period of the station journal had and how they came -
// the summary, then the floods, the most frequent, chattering, standing and shelved alarms -
// and its export. A month of a million entries takes most of a second, so the report is
// worked out on a pool thread with its own connection; only the latest request is shown.
class AlarmLoadWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int64_t kDefaultDays = 7;

    AlarmLoadWindow(std::filesystem::path file, Clock& clock, QWidget* parent = nullptr);
    ~AlarmLoadWindow() override;

    // The period's choices: the last hours up to now, or the edits' dates.
    void ShowLast(int64_t seconds);
    void ShowChosen();
    // Shows the window in front and works the report out afresh.
    void ShowReport();

    // True while a report is being worked out.
    bool Busy() const { return computing_.isRunning(); }
    const AlarmLoad& Load() const { return load_; }

    QDateTimeEdit* FromEdit() const { return from_; }
    QDateTimeEdit* ToEdit() const { return to_; }
    QPushButton* ShowButton() const { return show_; }
    QPushButton* ExportButton() const { return export_; }
    QLabel* StatusLabel() const { return status_; }
    QLabel* SummaryLabel() const { return summary_; }
    ReportListView* Floods() const { return floods_; }
    ReportListView* Frequent() const { return frequent_; }
    ReportListView* Chattering() const { return chattering_; }
    ReportListView* Standing() const { return standing_; }
    ReportListView* Shelved() const { return shelved_; }

signals:
    // A report was shown (or refused).
    void Shown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Compute(int64_t from, int64_t to);
    void OnComputed();
    void ShowLoad();
    void Export();

    const std::filesystem::path file_;
    Clock& clock_;
    AlarmLoad load_;
    bool haveLoad_ = false;
    QFutureWatcher<AlarmLoad> computing_;
    QTimer fitTimer_;
    QDateTimeEdit* from_ = nullptr;
    QDateTimeEdit* to_ = nullptr;
    QPushButton* show_ = nullptr;
    QPushButton* export_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* summary_ = nullptr;
    ReportListView* floods_ = nullptr;
    ReportListView* frequent_ = nullptr;
    ReportListView* chattering_ = nullptr;
    ReportListView* standing_ = nullptr;
    ReportListView* shelved_ = nullptr;
};

}  // namespace tavrin
