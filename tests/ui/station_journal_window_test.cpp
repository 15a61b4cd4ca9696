// The station journal window over a real store: filters, paging as the operator scrolls,
// acknowledging, entries committed while it is open, the export.
#include "ui/station_journal/station_journal_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>

#include "history/history_store.h"
#include "platform/cp1251.h"
#include "support/recording_prompts.h"
#include "support/temp_dir.h"
#include "ui/station_journal/history_change_relay.h"
#include "ui/station_journal/station_journal_cells.h"
#include "ui/station_journal/station_journal_list.h"
#include "ui/station_journal/station_journal_rows.h"

namespace tavrin {
namespace {

// 15.11.2023 01:13:20 in the test's zone (UTC+3); that day began at kMidnight.
constexpr int64_t kNow = 1700000000;
constexpr int64_t kMidnight = kNow - (3600 + 13 * 60 + 20);
constexpr int64_t kDay = 24 * 60 * 60;
constexpr int64_t kStep = 600;  // the entries are ten minutes apart
constexpr uint32_t kWaitMs = 10000;

// A store with entries every ten minutes up to now: alarms that came and went on controllers
// 1..3, operations, and the station's own entries, in turn.
class JournalFixture {
public:
    JournalFixture() {
        opened = store.Open();
        relay = std::make_unique<HistoryChangeRelay>(store);
    }

    void Fill(int count) {
        int64_t appeared = 0;
        for (int n = 0; n < count; ++n) {
            HistoryEntry entry;
            entry.time = kNow - (count - 1 - n) * kStep;
            entry.address = static_cast<uint8_t>(1 + (n / 4) % 3);
            entry.title = "Котельная " + std::to_string(entry.address);
            entry.text = "запись " + std::to_string(n);
            switch (n % 4) {
                case 0:
                    entry.event = HistoryEvent::kAlarmAppeared;
                    break;
                case 1:
                    entry.event = HistoryEvent::kAlarmWent;
                    entry.origin = appeared;
                    break;
                case 2:
                    entry.event = HistoryEvent::kOperationStarted;
                    entry.user = "ivanov";
                    break;
                default:
                    entry.event = HistoryEvent::kSettingsChanged;
                    entry.address = 0;
                    entry.title.clear();
                    break;
            }
            entry.id = Append(entry);
            appeared = entry.event == HistoryEvent::kAlarmAppeared ? entry.id : appeared;
            written.push_back(entry);
        }
        store.Flush(kWaitMs);
    }

    int64_t Append(const HistoryEntry& entry) { return store.Append(entry); }

    StationJournalSetup Setup() {
        return {
            store, *relay, "dispatcher", {{1, "Котельная 1"}, {2, "Котельная 2"}, {3, ""}}, clock};
    }

    // The ids of the entries written that pass, newest first.
    std::vector<int64_t> Expected(const std::function<bool(const HistoryEntry&)>& passes) const {
        std::vector<int64_t> ids;
        for (auto entry = written.rbegin(); entry != written.rend(); ++entry) {
            if (passes(*entry)) {
                ids.push_back(entry->id);
            }
        }
        return ids;
    }

    test::TempDir dir;
    FakeClock clock{1000, kNow};
    HistoryStore store{dir / "station-history.db", clock};
    std::unique_ptr<HistoryChangeRelay> relay;
    std::vector<HistoryEntry> written;
    bool opened = false;
};

void LoadAll(StationJournalList& list) {
    while (list.FetchMore()) {
    }
}

std::vector<int64_t> ShownIds(const StationJournalList& list) {
    std::vector<int64_t> ids;
    for (int row = 0; row < list.Model().RowCount(); ++row) {
        ids.push_back(list.EntryId(row));
    }
    return ids;
}

int MarkedRows(const StationJournalList& list) {
    int marked = 0;
    for (const ReportRow& row : list.Model().Rows()) {
        marked += (row.itemData & kStationJournalUnacknowledged) != 0 ? 1 : 0;
    }
    return marked;
}

void SelectRows(StationJournalList& list, std::initializer_list<int> rows) {
    list.clearSelection();
    for (int row : rows) {
        list.selectionModel()->select(list.Model().index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

std::vector<int64_t> SelectedIds(const StationJournalList& list) {
    return list.SelectedIds(false);
}

}  // namespace

class StationJournalWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        qputenv("TZ", "MSK-3");
        tzset();
    }

    void filtersShowWhatTheyNameAndNothingElse() {
        JournalFixture f;
        QVERIFY(f.opened);
        f.Fill(400);  // 66 hours back
        StationJournalWindow window(f.Setup());
        StationJournalFilterBar& filters = *window.Filters();
        QCOMPARE(window.windowTitle(), QStringLiteral("Журнал станции"));

        struct Case {
            const char* name;
            std::function<void()> choose;
            std::function<bool(const HistoryEntry&)> passes;
        };
        const Case cases[] = {
            {"everything", [] {}, [](const HistoryEntry&) { return true; }},
            {"controller 2", [&] { filters.ControllerCombo()->setCurrentIndex(2); },
             [](const HistoryEntry& e) { return e.address == 2; }},
            {"alarms",
             [&] { filters.KindCombo()->setCurrentIndex(StationJournalFilterBar::kAlarms); },
             [](const HistoryEntry& e) { return e.Kind() == HistoryKind::kAlarm; }},
            {"operations",
             [&] { filters.KindCombo()->setCurrentIndex(StationJournalFilterBar::kOperations); },
             [](const HistoryEntry& e) { return e.Kind() == HistoryKind::kOperation; }},
            {"station",
             [&] { filters.KindCombo()->setCurrentIndex(StationJournalFilterBar::kStation); },
             [](const HistoryEntry& e) { return e.Kind() == HistoryKind::kStation; }},
            {"today",
             [&] { filters.PeriodCombo()->setCurrentIndex(StationJournalFilterBar::kToday); },
             [](const HistoryEntry& e) { return e.time >= kMidnight; }},
            {"7 days",
             [&] { filters.PeriodCombo()->setCurrentIndex(StationJournalFilterBar::kSevenDays); },
             [](const HistoryEntry& e) { return e.time >= kMidnight - 6 * kDay; }},
            {"from-to, minutes whole",
             [&] {
                 filters.PeriodCombo()->setCurrentIndex(StationJournalFilterBar::kFromTo);
                 filters.FromEdit()->setDateTime(QDateTime(QDate(2023, 11, 14), QTime(8, 0)));
                 filters.ToEdit()->setDateTime(QDateTime(QDate(2023, 11, 14), QTime(9, 10)));
             },
             [](const HistoryEntry& e) {
                 const int64_t from = kMidnight - kDay + 8 * 3600;
                 return e.time >= from && e.time <= from + 70 * 60 + 59;
             }},
            {"controller 1, alarms, unacknowledged",
             [&] {
                 filters.ControllerCombo()->setCurrentIndex(1);
                 filters.KindCombo()->setCurrentIndex(StationJournalFilterBar::kAlarms);
                 filters.UnacknowledgedBox()->setChecked(true);
             },
             [](const HistoryEntry& e) { return e.address == 1 && IsUnacknowledgedAlarm(e); }},
        };
        for (const Case& c : cases) {
            filters.Reset(false);
            c.choose();
            StationJournalList& list = *window.List();
            LoadAll(list);
            const std::vector<int64_t> expected = f.Expected(c.passes);
            QVERIFY2(!expected.empty(), c.name);
            QVERIFY2(ShownIds(list) == expected, c.name);
            QTRY_VERIFY2(window.StatusLabel()->text().endsWith(
                             QStringLiteral("по фильтру: %1").arg(expected.size())),
                         c.name);
        }
        QCOMPARE(filters.ControllerCombo()->itemText(1), QStringLiteral("1 'Котельная 1'"));
        QCOMPARE(filters.ControllerCombo()->itemText(3), QStringLiteral("3"));
    }

    void pagesAreReadAsTheOperatorScrollsDown() {
        JournalFixture f;
        QVERIFY(f.opened);
        f.Fill(1234);
        StationJournalWindow window(f.Setup());
        window.resize(1100, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        StationJournalList& list = *window.List();
        QCOMPARE(list.Model().RowCount(), StationJournalList::kPageRows);
        QVERIFY(!list.AllLoaded());
        QVERIFY(window.StatusLabel()->text().startsWith(QStringLiteral("Показано записей: 500")));

        // Scrolling within the first page reads nothing more.
        list.verticalScrollBar()->setValue(100);
        QCOMPARE(list.Model().RowCount(), StationJournalList::kPageRows);
        int reads = 0;
        while (!list.AllLoaded() && reads < 10) {
            list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
            QCoreApplication::processEvents();  // the view lays the new rows out
            ++reads;
        }
        QCOMPARE(reads, 2);
        QCOMPARE(ShownIds(list), f.Expected([](const HistoryEntry&) { return true; }));
    }

    void acknowledgingTheSelectedRowsUnmarksTheirAlarms() {
        JournalFixture f;
        QVERIFY(f.opened);
        f.Fill(40);
        QCOMPARE(f.store.UnacknowledgedCount(), 10);
        StationJournalWindow window(f.Setup());
        window.show();
        StationJournalList& list = *window.List();
        QCOMPARE(MarkedRows(list), 20);
        // Newest first: row 2 is a went alarm, row 5 an operation, row 7 an appeared alarm.
        QCOMPARE(list.Model().Row(2).cells[kJournalEventColumn], QStringLiteral("Тревога снята"));
        QVERIFY(!window.AcknowledgeButton()->isEnabled());
        SelectRows(list, {5});
        QVERIFY(!window.AcknowledgeButton()->isEnabled());  // no alarm among them
        SelectRows(list, {2, 5, 7});
        QVERIFY(window.AcknowledgeButton()->isEnabled());
        const std::vector<int64_t> selected = SelectedIds(list);

        QTest::mouseClick(window.AcknowledgeButton(), Qt::LeftButton);
        // Both entries of each alarm lose their mark; the acknowledgement is journalled on top.
        QTRY_COMPARE(MarkedRows(list), 16);
        QCOMPARE(f.store.UnacknowledgedCount(), 8);
        QCOMPARE(list.Model().Row(0).cells[kJournalEventColumn], QStringLiteral("Подтверждение"));
        QCOMPARE(list.Model().Row(0).cells[kJournalUserColumn], QStringLiteral("dispatcher"));
        QCOMPARE(list.Model().Row(3).cells[kJournalAcknowledgementColumn],
                 QStringLiteral("dispatcher, 15.11.2023 01:13:20"));
        QCOMPARE(SelectedIds(list), selected);  // the selection moved down with its rows
    }

    void acknowledgingAllAcknowledgesWhatTheFilterShowsOnly() {
        JournalFixture f;
        QVERIFY(f.opened);
        f.Fill(2400);  // 600 entries of controller 2: more than the first page
        StationJournalWindow window(f.Setup());
        window.show();
        window.Filters()->ControllerCombo()->setCurrentIndex(2);
        StationJournalList& list = *window.List();
        QVERIFY(!list.AllLoaded());
        const int64_t before = f.store.UnacknowledgedCount();
        const auto secondController = [](const HistoryEntry& e) {
            return e.address == 2 && e.event == HistoryEvent::kAlarmWent;
        };
        const auto wentOnTheSecond = static_cast<int64_t>(f.Expected(secondController).size());

        // An alarm committed after the list was last refreshed: the operator has not seen it.
        HistoryEntry unseen;
        unseen.event = HistoryEvent::kAlarmAppeared;
        unseen.time = kNow + 60;
        unseen.address = 2;
        unseen.id = f.Append(unseen);
        unseen.event = HistoryEvent::kAlarmWent;
        unseen.origin = unseen.id;
        f.Append(unseen);
        QVERIFY(f.store.Flush(kWaitMs));

        QVERIFY(window.AcknowledgeAllButton()->isEnabled());
        window.AcknowledgeAllButton()->click();  // before the commit above reaches the window
        QTRY_COMPARE(MarkedRows(list), 2);
        QCOMPARE(list.Model().Row(0).cells[kJournalEventColumn], QStringLiteral("Тревога снята"));
        QCOMPARE(f.store.UnacknowledgedCount(), before - wentOnTheSecond + 1);
        LoadAll(list);
        QCOMPARE(MarkedRows(list), 2);  // rows read after it are acknowledged as well
    }

    void theStatusLinesClickOpensAtTheUnacknowledgedAlarms() {
        JournalFixture f;
        QVERIFY(f.opened);
        f.Fill(40);
        StationJournalWindow window(f.Setup());
        window.Filters()->PeriodCombo()->setCurrentIndex(StationJournalFilterBar::kToday);
        window.Filters()->ControllerCombo()->setCurrentIndex(3);
        window.ShowUnacknowledgedAlarms();
        QVERIFY(window.isVisible());
        QCOMPARE(window.Filters()->KindCombo()->currentIndex(), StationJournalFilterBar::kAlarms);
        QVERIFY(window.Filters()->UnacknowledgedBox()->isChecked());
        QCOMPARE(ShownIds(*window.List()), f.Expected(IsUnacknowledgedAlarm));
        QCOMPARE(MarkedRows(*window.List()), 20);
    }

    void newEntriesComeInWhereTheyBelongKeepingViewAndSelection() {
        JournalFixture f;
        QVERIFY(f.opened);
        f.Fill(300);
        StationJournalWindow window(f.Setup());
        window.resize(1100, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        StationJournalList& list = *window.List();
        list.verticalScrollBar()->setValue(20);
        SelectRows(list, {25, 26});
        const std::vector<int64_t> selected = SelectedIds(list);
        const int64_t topId = list.EntryId(20);

        HistoryEntry later;
        later.event = HistoryEvent::kStationEnded;
        later.time = kNow + 5;
        HistoryEntry late = later;
        late.time = kNow - 295 * kStep - 1;  // between rows 294 and 295, committed now
        later.id = f.Append(later);
        late.id = f.Append(late);
        HistoryEntry later2 = later;
        later2.id = f.Append(later2);
        QVERIFY(f.store.Flush(kWaitMs));
        // The store's commit reaches the window through the relay and the refresh timer.
        QTRY_COMPARE(list.Model().RowCount(), 303);
        QCOMPARE(list.EntryId(0), later2.id);
        QCOMPARE(list.EntryId(1), later.id);
        QCOMPARE(list.EntryId(298), late.id);
        QCOMPARE(list.verticalScrollBar()->value(), 22);
        QCOMPARE(list.EntryId(22), topId);
        QCOMPARE(SelectedIds(list), selected);

        // At the very top the new entries are what the operator sees.
        list.verticalScrollBar()->setValue(0);
        later.time = kNow + 10;
        later.id = f.Append(later);
        QVERIFY(f.store.Flush(kWaitMs));
        window.RefreshNow();
        QCOMPARE(list.verticalScrollBar()->value(), 0);
        QCOMPARE(list.EntryId(0), later.id);
        QCOMPARE(list.Model().RowCount(), 304);
    }

    void entriesOlderThanTheRowsReadSoFarComeWithTheirPage() {
        JournalFixture f;
        QVERIFY(f.opened);
        f.Fill(800);
        StationJournalWindow window(f.Setup());
        window.show();
        StationJournalList& list = *window.List();
        HistoryEntry old;
        old.event = HistoryEvent::kStationStarted;
        old.time = kNow - 700 * kStep - 1;
        old.id = f.Append(old);
        QVERIFY(f.store.Flush(kWaitMs));
        window.RefreshNow();
        QCOMPARE(list.Model().RowCount(), StationJournalList::kPageRows);
        LoadAll(list);
        std::vector<int64_t> ids = ShownIds(list);
        QCOMPARE(ids.size(), size_t(801));
        QCOMPARE(std::count(ids.begin(), ids.end(), old.id), 1);
        QCOMPARE(ids[701], old.id);
    }

    void exportWritesEveryEntryTheFilterShows() {
        JournalFixture f;
        QVERIFY(f.opened);
        f.Fill(12);
        test::ScopedRecordingPrompts prompts;
        const QString path = QString::fromStdString((f.dir / "journal.csv").string());
        prompts.prompts.saveFileAnswers.push_back(path);
        StationJournalWindow window(f.Setup());
        window.Filters()->ControllerCombo()->setCurrentIndex(1);
        QTest::mouseClick(window.ExportButton(), Qt::LeftButton);

        QCOMPARE(prompts.prompts.saveFileQuestions.size(), size_t(1));
        QCOMPARE(prompts.prompts.saveFileQuestions[0].start,
                 QStringLiteral("station-journal-001.csv"));
        // Controller 1 has the fill's first three entries, the newest an hour and a half ago.
        const std::string expected =
            "Время;Контроллер;Событие;Описание;Пользователь;Подтверждение\r\n"
            "14.11.2023 23:43:20;1 'Котельная 1';Операция;запись 2;ivanov;\r\n"
            "14.11.2023 23:33:20;1 'Котельная 1';Тревога снята;запись 1;;не подтверждено\r\n"
            "14.11.2023 23:23:20;1 'Котельная 1';Тревога;запись 0;;не подтверждено\r\n";
        const std::string bytes = test::ReadFile(f.dir / "journal.csv");
        QCOMPARE(QByteArray::fromStdString(bytes),
                 QByteArray::fromStdString(Utf8ToCp1251(expected)));
        QVERIFY(bytes.rfind("\xC2\xF0\xE5\xEC\xFF;", 0) == 0);  // "Время" in Windows-1251
    }

    void theRelayTellsOfCommitsAndIsNotCalledOnceGone() {
        JournalFixture f;
        QVERIFY(f.opened);
        QSignalSpy changed(f.relay.get(), &HistoryChangeRelay::Changed);
        f.Fill(3);
        QTRY_VERIFY(changed.count() >= 1);
        f.relay.reset();
        HistoryEntry entry;
        entry.time = kNow;
        f.Append(entry);
        QVERIFY(f.store.Flush(kWaitMs));
        QTest::qWait(20);  // nothing may be delivered to the destroyed relay
    }

    void rendersWholeAtTheStationsScreenSizes() {
        JournalFixture f;
        QVERIFY(f.opened);
        FillVaried(f);
        StationJournalWindow window(f.Setup());
        for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            window.resize(size);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCoreApplication::processEvents();
            StationJournalList& list = *window.List();
            // The room the item view leaves a cell's text: the grid line and the style's
            // margin on each side; its text is laid out in fractions of a pixel.
            const int margin =
                1 +
                2 * (list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1);
            const QFontMetricsF metrics(list.font());
            int total = 0;
            for (int column = 0; column < kJournalColumnCount; ++column) {
                const int room = list.columnWidth(column) - margin;
                for (const ReportRow& row : list.Model().Rows()) {
                    QVERIFY2(metrics.horizontalAdvance(row.cells[column]) <= room,
                             qPrintable(row.cells[column]));
                }
                total += list.columnWidth(column);
            }
            // The description takes what the others leave: nothing to scroll sideways for.
            QCOMPARE(total, list.viewport()->width());
            for (QWidget* child : window.findChildren<QWidget*>()) {
                if (child->isVisible() &&
                    (qobject_cast<QPushButton*>(child) || qobject_cast<QComboBox*>(child) ||
                     qobject_cast<QCheckBox*>(child))) {
                    QVERIFY2(child->width() >= child->sizeHint().width(),
                             qPrintable(child->objectName()));
                }
            }
            const QString dir = qEnvironmentVariable("TAVRIN_SCREENSHOTS");
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                window.grab().save(QStringLiteral("%1/journal-%2x%3.png")
                                       .arg(dir)
                                       .arg(size.width())
                                       .arg(size.height()));
            }
        }
    }

private:
    // About fifty entries of every kind, as a night of a station looks.
    static void FillVaried(JournalFixture& f) {
        const char* alarms[] = {
            "Контроллер 'Котельная №1', на датчике 05 'CO-1' превышен порог 1",
            "Контроллер 'Котельная №1', на датчике 05 'CO-1' превышен порог 2",
            "Контроллер 'Насосная', датчик 12 'H2S' не отвечает",
            "Контроллер 'Насосная', реле 003 'Вентилятор' неисправно",
            "Нет связи с контроллером 'ID(3)'",
        };
        const char* operations[] = {
            "Калибровка нуля датчика 05 'CO-1'",
            "Изменение порогов датчика 12 'H2S': порог 1 = 10, порог 2 = 20",
            "Смена сетевого пароля",
            "Коррекция времени контроллера",
        };
        const char* outcomes[] = {"выполнено", "не выполнено", "отменено оператором",
                                  "неверный пароль", "потеряна связь"};
        const std::pair<uint8_t, const char*> controllers[] = {
            {1, "Котельная №1"}, {2, "Насосная"}, {3, ""}};
        int64_t time = kNow - 50 * 1500;
        int64_t appeared = 0;
        for (int n = 0; n < 50; ++n, time += 1500) {
            HistoryEntry e;
            e.time = time;
            const auto& [address, title] = controllers[n % 3];
            e.address = address;
            e.title = title;
            switch (n % 7) {
                case 0:
                case 1:
                    e.event = HistoryEvent::kAlarmAppeared;
                    e.text = alarms[n % 5];
                    break;
                case 2:
                    e.event = HistoryEvent::kAlarmWent;
                    e.text = alarms[(n + 3) % 5];
                    e.origin = appeared;
                    break;
                case 3:
                    e.event = HistoryEvent::kOperationStarted;
                    e.text = operations[n % 4];
                    e.user = "ivanov";
                    break;
                case 4:
                    e.event = HistoryEvent::kOperationEnded;
                    e.text = std::string(operations[n % 4]) + ": " + outcomes[n % 5];
                    e.user = "ivanov";
                    break;
                case 5:
                    e.event = n % 2 ? HistoryEvent::kMeasurementStopped
                                    : HistoryEvent::kMeasurementStarted;
                    e.text = "оператор";
                    e.user = "petrova";
                    break;
                default:
                    e.event = n % 3 ? HistoryEvent::kSettingsChanged : HistoryEvent::kBeepSilenced;
                    e.address = 0;
                    e.title.clear();
                    e.text = n % 3 ? "Изменены настройки соединения" : "";
                    e.user = "petrova";
                    break;
            }
            const int64_t id = f.Append(e);
            appeared = e.event == HistoryEvent::kAlarmAppeared ? id : appeared;
        }
        HistoryEntry started;
        started.event = HistoryEvent::kStationStarted;
        started.time = kNow - 50 * 1500 - 60;
        started.user = "petrova";
        f.Append(started);
        f.store.Flush(kWaitMs);
        HistoryFilter firstHour;
        firstHour.to = kNow - 40 * 1500;
        f.store.AcknowledgeAll(firstHour, "petrova", kNow - 39 * 1500);
        f.store.Flush(kWaitMs);
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::StationJournalWindowTest)
#include "station_journal_window_test.moc"
