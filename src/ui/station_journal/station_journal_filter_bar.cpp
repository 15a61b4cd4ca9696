/*
 * Builds the journal's filter controls and translates their state into a HistoryFilter on request.
 * User changes end in the Changed signal, which carries no filter: a listener calls Filter(),
 * which reads the widgets and the clock at that moment. List positions are compared with index
 * constants, so the order of the items is part of the logic. SetControllers and Reset alter
 * several things at once, so they silence the widgets and emit Changed themselves, at most once
 * per call.
 */
#include "ui/station_journal/station_journal_filter_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/station_journal/station_journal_cells.h"

namespace tavrin {
namespace {

constexpr const char* kDateTimeFormat = "dd.MM.yyyy hh:mm";

// Drops seconds and milliseconds, which the edits hold but do not display: 10:15:42 becomes
// 10:15:00.
QDateTime AtMinute(const QDateTime& time) {
    return QDateTime(time.date(), QTime(time.time().hour(), time.time().minute()));
}

QComboBox* MakeCombo(QWidget* parent, std::initializer_list<const char*> items) {
    auto* combo = new QComboBox(parent);
    for (const char* item : items) {
        combo->addItem(QString::fromUtf8(item));
    }
    return combo;
}

QDateTimeEdit* MakeDateTimeEdit(QWidget* parent, const QDateTime& value) {
    auto* edit = new QDateTimeEdit(value, parent);
    edit->setDisplayFormat(QString::fromUtf8(kDateTimeFormat));
    edit->setCalendarPopup(true);
    return edit;
}

}  // namespace

StationJournalFilterBar::StationJournalFilterBar(QWidget* parent, Clock& clock)
    : QWidget(parent), clock_(clock) {
    // Filter() switches on the position in this list, so an item added or moved here needs its
    // index constant changed too.
    period_ = MakeCombo(this, {"Весь журнал", "Сегодня", "7 дней", "30 дней", "Период"});
    const QDate today = QDateTime::fromSecsSinceEpoch(clock_.Now()).date();
    from_ = MakeDateTimeEdit(this, QDateTime(today, QTime(0, 0)));
    to_ = MakeDateTimeEdit(this, QDateTime(today, QTime(23, 59)));
    controller_ = new QComboBox(this);
    controller_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The item data is the controller's address. Zero stands for no restriction, and this item
    // stays first through every refill of the list.
    controller_->addItem(QStringLiteral("Все контроллеры"), 0);
    kind_ = MakeCombo(this, {"Все события", "Тревоги", "Операции", "Станция"});
    unacknowledged_ = new QCheckBox(QStringLiteral("Только неподтвержденные"), this);

    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(new QLabel(QStringLiteral("Период:"), this));
    periodRow->addWidget(period_);
    periodRow->addSpacing(12);
    periodRow->addWidget(new QLabel(QStringLiteral("с"), this));
    periodRow->addWidget(from_);
    periodRow->addWidget(new QLabel(QStringLiteral("по"), this));
    periodRow->addWidget(to_);
    periodRow->addStretch(1);
    auto* choiceRow = new QHBoxLayout;
    choiceRow->addWidget(new QLabel(QStringLiteral("Контроллер:"), this));
    choiceRow->addWidget(controller_);
    choiceRow->addSpacing(12);
    choiceRow->addWidget(new QLabel(QStringLiteral("События:"), this));
    choiceRow->addWidget(kind_);
    choiceRow->addSpacing(12);
    choiceRow->addWidget(unacknowledged_);
    choiceRow->addStretch(1);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addLayout(periodRow);
    rows->addLayout(choiceRow);

    // Called before the connections are made, so the edits get their initial enabled state without
    // Changed being emitted during construction.
    OnPeriodChanged();
    connect(period_, &QComboBox::currentIndexChanged, this, [this] {
        // Runs before the signal so that listeners find the edits already enabled or disabled to
        // match the period.
        OnPeriodChanged();
        emit Changed();
    });
    connect(from_, &QDateTimeEdit::dateTimeChanged, this, &StationJournalFilterBar::OnDateChanged);
    connect(to_, &QDateTimeEdit::dateTimeChanged, this, &StationJournalFilterBar::OnDateChanged);
    connect(controller_, &QComboBox::currentIndexChanged, this, &StationJournalFilterBar::Changed);
    connect(kind_, &QComboBox::currentIndexChanged, this, &StationJournalFilterBar::Changed);
    connect(unacknowledged_, &QCheckBox::toggled, this, &StationJournalFilterBar::Changed);
}

void StationJournalFilterBar::SetControllers(
    const std::vector<StationJournalController>& controllers) {
    // The choice is remembered by address, since positions shift when the list is refilled.
    const QVariant chosen = controller_->currentData();
    {
        // Removing the chosen item moves the current index, which would otherwise emit Changed
        // while the list is half built.
        const QSignalBlocker quiet(controller_);
        while (controller_->count() > 1) {
            controller_->removeItem(1);
        }
        for (const StationJournalController& controller : controllers) {
            controller_->addItem(
                QString::fromStdString(ControllerText(controller.address, controller.title)),
                controller.address);
        }
        // findData gives -1 for an address no longer listed, which max turns into 0, the item for
        // all controllers.
        controller_->setCurrentIndex(std::max(controller_->findData(chosen), 0));
    }
    // Compares addresses, so a controller that only moved or was renamed causes no signal. If
    // controller 5 was chosen and is gone, the data is now 0 and listeners are told that the
    // filter widened.
    if (controller_->currentData() != chosen) {
        emit Changed();
    }
}

void StationJournalFilterBar::OnPeriodChanged() {
    const bool fromTo = period_->currentIndex() == kFromTo;
    from_->setEnabled(fromTo);
    to_->setEnabled(fromTo);
}

void StationJournalFilterBar::OnDateChanged() {
    // The dates affect the filter only for the chosen period; under the others a change of them
    // would cause a needless reload.
    if (period_->currentIndex() == kFromTo) {
        emit Changed();
    }
}

HistoryFilter StationJournalFilterBar::Filter() const {
    HistoryFilter filter;
    const QDate today = QDateTime::fromSecsSinceEpoch(clock_.Now()).date();
    // The count of days includes today: on the 10th, since(1) is midnight of the 10th and since(7)
    // midnight of the 4th. Stepping by calendar date keeps the bound at local midnight even when a
    // day is 23 or 25 hours long.
    const auto since = [&today](int days) {
        return QDateTime(today.addDays(1 - days), QTime(0, 0)).toSecsSinceEpoch();
    };
    switch (period_->currentIndex()) {
        // The day-based periods set only the lower bound and leave the upper one at the filter's
        // default.
        case kToday:
            filter.from = since(1);
            break;
        case kSevenDays:
            filter.from = since(7);
            break;
        case kThirtyDays:
            filter.from = since(30);
            break;
        case kFromTo:
            // The edits show minutes: "по 10:15" takes in the whole of that minute.
            filter.from = AtMinute(from_->dateTime()).toSecsSinceEpoch();
            filter.to = AtMinute(to_->dateTime()).toSecsSinceEpoch() + 59;
            break;
        // The whole journal leaves both bounds at their defaults.
        default:
            break;
    }
    const int address = controller_->currentData().toInt();
    if (address != 0) {
        filter.address = static_cast<uint8_t>(address);
    }
    const int kind = kind_->currentIndex();
    // The first choice turns on all three groups; each other choice turns on exactly one.
    filter.alarms = kind == kAllKinds || kind == kAlarms;
    filter.operations = kind == kAllKinds || kind == kOperations;
    filter.station = kind == kAllKinds || kind == kStation;
    filter.unacknowledgedOnly = unacknowledged_->isChecked();
    return filter;
}

void StationJournalFilterBar::Reset(bool unacknowledgedAlarms) {
    {
        // Without these blockers the four settings below could emit Changed up to four times, with
        // mixed states of old and new choices in between.
        const QSignalBlocker quietPeriod(period_);
        const QSignalBlocker quietController(controller_);
        const QSignalBlocker quietKind(kind_);
        const QSignalBlocker quietBox(unacknowledged_);
        period_->setCurrentIndex(kWholeJournal);
        controller_->setCurrentIndex(0);
        kind_->setCurrentIndex(unacknowledgedAlarms ? kAlarms : kAllKinds);
        unacknowledged_->setChecked(unacknowledgedAlarms);
    }
    // The blocked period signal would have done this. Without it the date edits would stay enabled
    // after a reset from the chosen period; their dates are kept either way.
    OnPeriodChanged();
    // Emitted even when the reset altered nothing, so a caller can count on one Changed for each
    // call.
    emit Changed();
}

}  // namespace tavrin
