#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "history/history_entry.h"
#include "platform/clock.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;

namespace tavrin {

// A controller the journal can be filtered by.
struct StationJournalController {
    uint8_t address = 0;
    std::string title;
};

// The journal window's choices: the period, the controller, the kind of entries and
// "Только неподтвержденные". Any change of them is one Changed.
class StationJournalFilterBar : public QWidget {
    Q_OBJECT
public:
    // The items of the period and kind combos, in their order.
    enum Period : int { kWholeJournal = 0, kToday, kSevenDays, kThirtyDays, kFromTo };
    enum Kind : int { kAllKinds = 0, kAlarms, kOperations, kStation };

    StationJournalFilterBar(QWidget* parent, Clock& clock);

    // Replaces the controllers offered; the one chosen stays chosen while it is there.
    void SetControllers(const std::vector<StationJournalController>& controllers);
    // The filter the choices stand for. Periods of days begin at a local midnight (today's,
    // or that of the sixth or 29th day before) and have no end, so new entries still show.
    HistoryFilter Filter() const;
    // Everything back to the whole journal; with unacknowledgedAlarms, only the alarm
    // entries no operator has acknowledged. One Changed.
    void Reset(bool unacknowledgedAlarms);

    QComboBox* PeriodCombo() const { return period_; }
    QDateTimeEdit* FromEdit() const { return from_; }
    QDateTimeEdit* ToEdit() const { return to_; }
    QComboBox* ControllerCombo() const { return controller_; }
    QComboBox* KindCombo() const { return kind_; }
    QCheckBox* UnacknowledgedBox() const { return unacknowledged_; }

signals:
    void Changed();

private:
    void OnPeriodChanged();
    void OnDateChanged();

    Clock& clock_;
    QComboBox* period_ = nullptr;
    QDateTimeEdit* from_ = nullptr;
    QDateTimeEdit* to_ = nullptr;
    QComboBox* controller_ = nullptr;
    QComboBox* kind_ = nullptr;
    QCheckBox* unacknowledged_ = nullptr;
};

}  // namespace tavrin
