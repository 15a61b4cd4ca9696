/*
 * Reports how heavily alarms loaded the station over a chosen period, as a summary, five tables
 * and a CSV export. Each choice of period ends in Compute, which counts on a pool thread; the
 * watcher then calls OnComputed on the window's thread, and ShowLoad redraws everything from
 * load_. A period whose start is after its end skips the thread and goes straight to ShowLoad with
 * an empty result. haveLoad_ tells whether load_ is a real report, and both the summary and the
 * export depend on it.
 */
#include "ui/station_journal/alarm_load_window.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include "ui/report/report_export.h"
#include "ui/report/report_list_view.h"

namespace tavrin {
namespace {

constexpr int64_t kHour = 60 * 60;
constexpr int64_t kDay = 24 * kHour;
constexpr int kFitMs = 150;
constexpr int kCountWidth = 90;

// The time is shown in the computer's local time zone.
QString Time(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

// Gives "5 'Котельная'" for address 5 with that title, and just "5" when the title is empty.
QString Controller(const AlarmLoadAlarm& alarm) {
    QString text = QString::number(alarm.identity.address);
    if (!alarm.title.empty()) {
        text += QStringLiteral(" '%1'").arg(QString::fromStdString(alarm.title));
    }
    return text;
}

QString Device(const AlarmLoadIdentity& identity) {
    switch (identity.deviceKind) {
        case 0:
            return QStringLiteral("контроллер");
        case 1:
            return QStringLiteral("датчик %1").arg(identity.device);
        case 2:
            return QStringLiteral("реле %1").arg(identity.device);
        // A kind without a name of its own still shows its number, so the row can be told from
        // others.
        default:
            return QStringLiteral("устройство %1").arg(identity.device);
    }
}

// The Russian locale gives a decimal comma: 5400 seconds read "1,5".
QString Hours(int64_t seconds) {
    return QLocale(QLocale::Russian).toString(static_cast<double>(seconds) / kHour, 'f', 1);
}

// "1 ч 5 мин", "3 мин 20 с", "45 с".
QString Duration(double seconds) {
    // Rounding comes before the split, so 59.6 seconds become 60 and read "1 мин 0 с" rather than
    // "60 с".
    const auto whole = static_cast<int64_t>(std::llround(seconds));
    const int64_t hours = whole / kHour;
    // The remainder is taken first: 3900 % 3600 is 300, and 300 / 60 gives 5 minutes. From one
    // hour up the seconds are dropped, so 3725 reads "1 ч 2 мин".
    const int64_t minutes = whole % kHour / 60;
    if (hours > 0) {
        return QStringLiteral("%1 ч %2 мин").arg(hours).arg(minutes);
    }
    if (minutes > 0) {
        return QStringLiteral("%1 мин %2 с").arg(minutes).arg(whole % 60);
    }
    return QStringLiteral("%1 с").arg(whole);
}

// The columns naming an alarm come first and its text last, where the width left over goes.
std::vector<ReportColumn> AlarmColumns(std::initializer_list<ReportColumn> own,
                                       int textWidth = 160) {
    // AlarmRow puts its cells in this same order, so the two have to change together.
    std::vector<ReportColumn> columns = {{QStringLiteral("Контроллер"), 130, true},
                                         {QStringLiteral("Устройство"), 80}};
    columns.insert(columns.end(), own);
    columns.push_back({QStringLiteral("Тревога"), textWidth});
    return columns;
}

// Adds up every width but the last, as the last column takes the remaining space. The frequent
// alarms give 130 + 80 + 90 = 300. Writing the test as column + 1 < size keeps an empty list from
// wrapping below zero.
int ReserveOf(const std::vector<ReportColumn>& columns) {
    int reserve = 0;
    for (size_t column = 0; column + 1 < columns.size(); ++column) {
        reserve += columns[column].width;
    }
    return reserve;
}

// The own cells must match, in number and order, the own columns given to AlarmColumns for the
// same table.
ReportRow AlarmRow(const AlarmLoadAlarm& alarm, std::initializer_list<QString> own) {
    ReportRow row;
    row.cells << Controller(alarm) << Device(alarm.identity);
    for (const QString& cell : own) {
        row.cells << cell;
    }
    row.cells << QString::fromStdString(alarm.text);
    return row;
}

// Keeps the order of the items, so each table is sorted the way the report delivers it.
template <class Item, class MakeRow>
std::vector<ReportRow> RowsOf(const std::vector<Item>& items, MakeRow make) {
    std::vector<ReportRow> rows;
    rows.reserve(items.size());
    for (const Item& item : items) {
        rows.push_back(make(item));
    }
    return rows;
}

}  // namespace

AlarmLoadWindow::AlarmLoadWindow(std::filesystem::path file, Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window), file_(std::move(file)), clock_(clock) {
    setWindowTitle(QStringLiteral("Нагрузка тревог"));
    // Closing this window must not end the program, even if no other window is open at that
    // moment.
    setAttribute(Qt::WA_QuitOnClose, false);

    // The period: quick choices up to now, or two dates.
    auto* period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("Период:"), this));
    for (const auto& [text, seconds] : {std::pair{"24 ч", kDay}, std::pair{"7 дней", 7 * kDay},
                                        std::pair{"30 дней", 30 * kDay}}) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setAutoDefault(false);
        // The length is copied into the handler under its own name, since the loop's variable is
        // gone by the time of a click.
        connect(button, &QPushButton::clicked, this,
                [this, seconds = seconds] { ShowLast(seconds); });
        period->addWidget(button);
    }
    period->addSpacing(12);
    from_ = new QDateTimeEdit(this);
    to_ = new QDateTimeEdit(this);
    for (QDateTimeEdit* edit : {from_, to_}) {
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy hh:mm"));
        edit->setCalendarPopup(true);
        edit->setMinimumWidth(
            edit->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00")) + 48);
    }
    show_ = new QPushButton(QStringLiteral("Показать"), this);
    show_->setAutoDefault(false);
    period->addWidget(new QLabel(QStringLiteral("с"), this));
    period->addWidget(from_);
    period->addWidget(new QLabel(QStringLiteral("по"), this));
    period->addWidget(to_);
    period->addWidget(show_);
    period->addStretch(1);

    summary_ = new QLabel(this);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont summaryFont = summary_->font();
    summaryFont.setPointSizeF(summaryFont.pointSizeF() + 1);
    summary_->setFont(summaryFont);
    // Room for both lines is held even while the label is empty, so the tables do not jump when a
    // report is refused or arrives.
    summary_->setMinimumHeight(2 * summary_->fontMetrics().lineSpacing() + 8);

    auto makeList = [this](const std::vector<ReportColumn>& columns) {
        auto* list = new ReportListView(this);
        list->SetColumns(columns, ReserveOf(columns));
        return list;
    };
    // A flood belongs to no single alarm, so this table has its own columns instead of those from
    // AlarmColumns.
    floods_ = makeList({{QStringLiteral("Начало"), 150},
                        {QStringLiteral("Конец"), 150},
                        {QStringLiteral("Тревог"), kCountWidth}});
    frequent_ = makeList(AlarmColumns({{QStringLiteral("Раз"), kCountWidth}}));
    chattering_ = makeList(AlarmColumns(
        {{QStringLiteral("Минут"), kCountWidth}, {QStringLiteral("Больше всего"), 110}}));
    standing_ = makeList(AlarmColumns({{QStringLiteral("С"), 150},
                                       {QStringLiteral("Часов"), 70},
                                       {QStringLiteral("Активна"), 70}}));
    // The shelved alarms sit in the narrower column: their text gets what is left.
    shelved_ = makeList(
        AlarmColumns({{QStringLiteral("Раз"), 45}, {QStringLiteral("Отложена, ч"), 85}}, 70));

    // The alarm tables on the left, where their texts have room; the floods and the shelved
    // alarms (none until shelving is journalled) on the right.
    auto section = [this](QVBoxLayout* column, const char* title, ReportListView* list,
                          int stretch) {
        column->addWidget(
            new QLabel(QStringLiteral("<b>%1</b>").arg(QString::fromUtf8(title)), this));
        column->addWidget(list, stretch);
    };
    auto* left = new QVBoxLayout;
    section(left, "Самые частые тревоги", frequent_, 3);
    section(left, "Дребезжащие тревоги", chattering_, 2);
    section(left, "Затянувшиеся тревоги", standing_, 2);
    auto* right = new QVBoxLayout;
    section(right, "Периоды лавины тревог", floods_, 3);
    section(right, "Отложенные тревоги", shelved_, 1);
    auto* tables = new QHBoxLayout;
    // The stretch factors share the width 5 to 3 between the two columns.
    tables->addLayout(left, 5);
    tables->addLayout(right, 3);
    // The whole top ten shows without scrolling.
    frequent_->setMinimumHeight(frequent_->verticalHeader()->defaultSectionSize() *
                                    static_cast<int>(AlarmLoad::kFrequentCount) +
                                frequent_->horizontalHeader()->sizeHint().height() +
                                2 * frequent_->frameWidth() + 2);

    status_ = new QLabel(this);
    export_ = new QPushButton(QStringLiteral("Экспорт…"), this);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    for (QPushButton* button : {export_, close}) {
        button->setAutoDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(export_);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(period);
    layout->addWidget(summary_);
    layout->addLayout(tables, 1);
    layout->addLayout(buttons);
    resize(1180, 720);

    // Single shot, so that one resize leads to one fitting of the columns and the timer then
    // rests.
    fitTimer_.setSingleShot(true);
    fitTimer_.setInterval(kFitMs);
    connect(&fitTimer_, &QTimer::timeout, this, [this] {
        for (ReportListView* list : {floods_, frequent_, chattering_, standing_, shelved_}) {
            list->FitIfResized();
        }
    });
    connect(&computing_, &QFutureWatcher<AlarmLoad>::finished, this, &AlarmLoadWindow::OnComputed);
    connect(show_, &QPushButton::clicked, this, &AlarmLoadWindow::ShowChosen);
    connect(export_, &QPushButton::clicked, this, &AlarmLoadWindow::Export);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Starts the first count, so it has to come last: it uses the edits, the status line and the
    // export button, and its result needs the connection to OnComputed.
    ShowLast(kDefaultDays * kDay);
}

AlarmLoadWindow::~AlarmLoadWindow() {
    // The pool thread works on its own copies; its result is simply not wanted any more.
    computing_.disconnect(this);
}

// Keeps the length of the period in the edits but moves its end to the present: a week that ended
// yesterday becomes the last seven days. A reversed period has a negative length, stays reversed
// and is refused again.
void AlarmLoadWindow::ShowReport() {
    show();
    // Clears just the minimized bit, so a maximized window comes back maximized.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
    ShowLast(to_->dateTime().toSecsSinceEpoch() - from_->dateTime().toSecsSinceEpoch());
}

void AlarmLoadWindow::ShowLast(int64_t seconds) {
    // The clock is read once, so the edits and the count speak of the same moment.
    const int64_t now = clock_.Now();
    from_->setDateTime(QDateTime::fromSecsSinceEpoch(now - seconds));
    to_->setDateTime(QDateTime::fromSecsSinceEpoch(now));
    Compute(now - seconds, now);
}

void AlarmLoadWindow::ShowChosen() {
    // The edits show minutes: the end's minute is taken whole.
    Compute(from_->dateTime().toSecsSinceEpoch(), to_->dateTime().toSecsSinceEpoch() + 59);
}

void AlarmLoadWindow::Compute(int64_t from, int64_t to) {
    // Equal ends are accepted; a start later than the end is the sole case refused here.
    if (from > to) {
        computing_.setFuture({});  // whatever was being worked out is not wanted now
        haveLoad_ = false;
        // Starting from an empty result clears the tables as well, so rows of an earlier period do
        // not stay under the error text.
        load_ = AlarmLoad{};
        load_.status = AlarmLoadStatus::kBadPeriod;
        ShowLoad();
        return;
    }
    status_->setStyleSheet(QString());
    status_->setText(QStringLiteral("Подсчет…"));
    // Until the count ends the tables and load_ still hold the previous report while the edits
    // already show the new period, so the export is held back.
    export_->setEnabled(false);
    // The pool thread gets copies: nothing of the window is touched there.
    computing_.setFuture(QtConcurrent::run([file = file_, from, to] {
        AlarmLoadReport report(file);
        return report.Compute(from, to);
    }));
}

void AlarmLoadWindow::OnComputed() {
    // The empty future a refused period puts in place finishes too, with nothing to show.
    if (computing_.future().resultCount() == 0) {
        return;
    }
    // The future has finished by now, so taking the result does not block the window.
    load_ = computing_.result();
    // A file that could not be read also delivers a result, but it does not count as a report.
    haveLoad_ = load_.status == AlarmLoadStatus::kOk;
    ShowLoad();
}

// Draws whatever load_ holds, both for a finished count and for a refused period. The tables are
// rebuilt in either case; the summary is cleared unless there is a report.
void AlarmLoadWindow::ShowLoad() {
    const AlarmLoad& load = load_;
    switch (load.status) {
        case AlarmLoadStatus::kBadPeriod:
            status_->setText(
                QStringLiteral("Начало периода позже его конца: выберите период заново"));
            break;
        case AlarmLoadStatus::kUnreadable:
            status_->setText(QStringLiteral("Не удалось прочитать журнал станции: %1")
                                 .arg(QString::fromStdString(load.error.message)));
            break;
        case AlarmLoadStatus::kOk:
            // Both times go into one arg call, so they are filled in together and a text inserted
            // first is not searched for markers.
            status_->setText(QStringLiteral("Период: %1 - %2").arg(Time(load.from), Time(load.to)));
            break;
    }
    // A refused period or an unreadable file must not pass for a report.
    status_->setStyleSheet(load.status == AlarmLoadStatus::kOk ? QString()
                                                               : QStringLiteral("color: #c00000"));
    export_->setEnabled(haveLoad_);
    if (!haveLoad_) {
        summary_->clear();
    } else {
        const QLocale russian(QLocale::Russian);
        QString worst = QString::number(load.worstWindowCount);
        // With no alarms at all there is no worst window, so no start time is added to the zero.
        if (load.worstWindowCount > 0) {
            worst += QStringLiteral(" (с %1)").arg(Time(load.worstWindowStart));
        }
        // Each arg call fills the lowest markers still left: the first takes %1, the one with
        // three texts takes %2 to %4, and the last takes %5. A median that does not exist is shown
        // as "-".
        summary_->setText(
            QStringLiteral("Тревог за период: %1      В среднем за 10 минут: %2      "
                           "Худшие 10 минут: %3\n"
                           "Медианное время подтверждения: %4      Не подтверждено: %5")
                .arg(load.alarms)
                .arg(russian.toString(load.averagePerWindow, 'f', 2), worst,
                     load.medianAcknowledgeSeconds ? Duration(*load.medianAcknowledgeSeconds)
                                                   : QStringLiteral("-"))
                .arg(load.unacknowledged));
    }
    floods_->Rebuild(RowsOf(load.floods, [](const AlarmFlood& flood) {
        return ReportRow{{Time(flood.start), Time(flood.end), QString::number(flood.count)}};
    }));
    frequent_->Rebuild(RowsOf(load.frequent, [](const FrequentAlarm& item) {
        return AlarmRow(item.alarm, {QString::number(item.count)});
    }));
    chattering_->Rebuild(RowsOf(load.chattering, [](const ChatteringAlarm& item) {
        return AlarmRow(item.alarm,
                        {QString::number(item.minutes), QString::number(item.worstCount)});
    }));
    standing_->Rebuild(RowsOf(load.standing, [](const StandingAlarm& item) {
        return AlarmRow(item.alarm,
                        {Time(item.since), Hours(item.seconds),
                         item.activeAtEnd ? QStringLiteral("да") : QStringLiteral("нет")});
    }));
    shelved_->Rebuild(RowsOf(load.shelved, [](const ShelvedAlarmLoad& item) {
        return AlarmRow(item.alarm, {QString::number(item.times), Hours(item.seconds)});
    }));
    // Sent after a refusal or a read error too, so it means that the window is up to date, not
    // that a report is there.
    emit Shown();
}

void AlarmLoadWindow::Export() {
    // load_ may be empty or describe an error, and neither should end up in a file.
    if (!haveLoad_) {
        return;
    }
    ExportCsv(this, QStringLiteral("alarm-load.csv"), [this] { return AlarmLoadCsvRows(load_); });
}

void AlarmLoadWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Starting a running timer sets it back, so while the window is being dragged the columns wait
    // and are fitted 150 ms after the last change of size.
    fitTimer_.start();
}

}  // namespace tavrin
