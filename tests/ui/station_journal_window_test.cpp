// The station journal window over a real store: filters, paging as the operator scrolls,
// acknowledging, entries committed while it is open, the export.
#include "ui/station_journal/station_journal_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "platform/cp1251.h"
#include "support/recording_prompts.h"
#include "support/station_journal_fixture.h"
#include "support/when_modal.h"
#include "ui/station_journal/station_journal_cells.h"
#include "ui/station_journal/station_journal_export.h"
#include "ui/station_journal/station_journal_list.h"
#include "ui/station_journal/station_journal_rows.h"

namespace tavrin {
namespace {

using test::JournalFixture;
using test::kDay;
using test::kMidnight;
using test::kNow;
using test::kStep;
using test::kWaitMs;

// Runs the journal window on a store in a temporary directory and compares what it shows with what
// the fixture wrote. Entries go through Append and Flush into the store, whose commit reaches an
// open window by way of the relay and a refresh timer; tests wait for that with QTRY macros or
// skip the wait with RefreshNow. Rows arrive in pages, newest first, so a test that compares the
// whole list loads the remaining pages beforehand. Rows are followed by entry id, because their
// positions shift as entries come in.
void LoadAll(StationJournalList& list) {
    while (list.FetchMore()) {
    }
}

// Keeps the order of the rows, so comparing two results checks the sorting as well as the
// contents.
std::vector<int64_t> ShownIds(const StationJournalList& list) {
    std::vector<int64_t> ids;
    for (int row = 0; row < list.Model().RowCount(); ++row) {
        ids.push_back(list.EntryId(row));
    }
    return ids;
}

// Counts loaded rows, not alarms: an alarm that appeared and went has two rows and counts twice.
int MarkedRows(const StationJournalList& list) {
    int marked = 0;
    for (const ReportRow& row : list.Model().Rows()) {
        marked += (row.itemData & kStationJournalUnacknowledged) != 0 ? 1 : 0;
    }
    return marked;
}

// Replaces the earlier selection. The Rows flag widens each index to its whole row, as a click by
// the operator would.
void SelectRows(StationJournalList& list, std::initializer_list<int> rows) {
    list.clearSelection();
    for (int row : rows) {
        list.selectionModel()->select(list.Model().index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// Ids rather than row numbers, so a selection can be recognised after new entries have pushed its
// rows down.
std::vector<int64_t> SelectedIds(const StationJournalList& list) {
    return list.SelectedIds(false);
}

}  // namespace

// Each test builds a fixture and store of its own, so the tests depend on neither their order nor
// each other's entries.
class StationJournalWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { test::UseMoscowTime(); }

    void filtersShowWhatTheyNameAndNothingElse() {
        JournalFixture f;
        QVERIFY(f.opened);
        // The fill goes back from kNow in steps of ten minutes, so it spans several calendar days
        // and the period filters have a boundary to cut at.
        f.Fill(400);  // 66 hours back
        StationJournalWindow window(f.Setup());
        StationJournalFilterBar& filters = *window.Filters();
        QCOMPARE(window.windowTitle(), QStringLiteral("Журнал станции"));

        // choose works the controls as the operator would; passes states the same condition on a
        // plain entry. The expected ids come from passes, so the window's own query is not checked
        // against itself.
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
                 // 09:10 in the edit stands for the whole minute, up to 09:10:59: 70 minutes and
                 // 59 seconds after 08:00. Of the fill this keeps the seven entries from 08:03:20
                 // to 09:03:20.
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
            // Clears the previous case's choices, which would otherwise narrow this one.
            filters.Reset(false);
            c.choose();
            StationJournalList& list = *window.List();
            LoadAll(list);
            const std::vector<int64_t> expected = f.Expected(c.passes);
            // An empty list would equal an empty expectation, so a case that matches nothing is
            // treated as a failure.
            QVERIFY2(!expected.empty(), c.name);
            QVERIFY2(ShownIds(list) == expected, c.name);
            // The total is counted apart from the rows and may arrive after them, so the label is
            // polled.
            QTRY_VERIFY2(window.StatusLabel()->text().endsWith(
                             QStringLiteral("по фильтру: %1").arg(expected.size())),
                         c.name);
        }
        // Item 0 sets no controller, so the first one stands at index 1. A controller without a
        // title is listed by its number alone.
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
        // Building the window reads one page and no more.
        QCOMPARE(list.Model().RowCount(), StationJournalList::kPageRows);
        QVERIFY(!list.AllLoaded());
        QVERIFY(window.StatusLabel()->text().startsWith(QStringLiteral("Показано записей: 500")));

        // Scrolling within the first page reads nothing more.
        list.verticalScrollBar()->setValue(100);
        QCOMPARE(list.Model().RowCount(), StationJournalList::kPageRows);
        int reads = 0;
        // 1234 entries are pages of 500, 500 and 234: the first is there already, so reaching the
        // bottom twice reads the rest. The limit of ten ends the loop if scrolling should stop
        // bringing rows.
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
        // Ten alarms in 40 entries. Each has an appeared and a went entry, which makes the 20
        // marked rows below.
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
        // Rows 2 and 7 belong to two different alarms; the operation in row 5 is selected along
        // with them and must neither block the button nor be altered.
        SelectRows(list, {2, 5, 7});
        QVERIFY(window.AcknowledgeButton()->isEnabled());
        // Taken before the click, as the acknowledgement adds a row on top and moves the selected
        // ones.
        const std::vector<int64_t> selected = SelectedIds(list);

        QTest::mouseClick(window.AcknowledgeButton(), Qt::LeftButton);
        // Both entries of each alarm lose their mark; the acknowledgement is journalled on top.
        QTRY_COMPARE(MarkedRows(list), 16);
        // Two alarms of two rows each: marks fall from 20 to 16 and the store's count from 10 to
        // 8.
        QCOMPARE(f.store.UnacknowledgedCount(), 8);
        QCOMPARE(list.Model().Row(0).cells[kJournalEventColumn], QStringLiteral("Подтверждение"));
        QCOMPARE(list.Model().Row(0).cells[kJournalUserColumn], QStringLiteral("dispatcher"));
        // The former row 2, one lower because of the new entry on top. The time is the fixture's
        // fixed one, not the machine's clock.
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
        // Counts the whole store, not the filtered list, so it also shows that other controllers'
        // alarms were left alone.
        const int64_t before = f.store.UnacknowledgedCount();
        // Each filled alarm has one went entry, so counting those for controller 2 counts its
        // alarms once.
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
        // Ties the second entry to the first by its id, so the two make one alarm: two marked
        // rows, but one in the store's count.
        unseen.origin = unseen.id;
        f.Append(unseen);
        // Puts the pair in the database. The window does not know of it yet, because its notice
        // needs the event loop, which has not run since.
        QVERIFY(f.store.Flush(kWaitMs));

        QVERIFY(window.AcknowledgeAllButton()->isEnabled());
        window.AcknowledgeAllButton()->click();  // before the commit above reaches the window
        // What stays marked is the unseen pair. Acknowledging by the filter alone, without regard
        // to what the list had read, would leave 0.
        QTRY_COMPARE(MarkedRows(list), 2);
        QCOMPARE(list.Model().Row(0).cells[kJournalEventColumn], QStringLiteral("Тревога снята"));
        // The 2400 entries hold 600 alarms, 200 of them on controller 2, so the count becomes 600
        // - 200 + 1 = 401.
        QCOMPARE(f.store.UnacknowledgedCount(), before - wentOnTheSecond + 1);
        // The second page was not loaded at the click, so this checks that the acknowledgement
        // reached beyond the rows on screen.
        LoadAll(list);
        QCOMPARE(MarkedRows(list), 2);  // rows read after it are acknowledged as well
    }

    void theStatusLinesClickOpensAtTheUnacknowledgedAlarms() {
        JournalFixture f;
        QVERIFY(f.opened);
        f.Fill(40);
        StationJournalWindow window(f.Setup());
        // A period and a controller are chosen first so that the call has something to clear; if
        // either stayed, the ids compared below would be too few.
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
        // The scroll bar counts rows, so 20 puts row 20 at the top; its id is remembered to
        // recognise it later.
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
        // Same time as the entry before it but a higher id: of two entries with equal times the
        // one appended later stands higher, hence rows 0 and 1 below.
        later2.id = f.Append(later2);
        QVERIFY(f.store.Flush(kWaitMs));
        // The store's commit reaches the window through the relay and the refresh timer.
        QTRY_COMPARE(list.Model().RowCount(), 303);
        QCOMPARE(list.EntryId(0), later2.id);
        QCOMPARE(list.EntryId(1), later.id);
        // Above it stand the two new entries and the 296 filled ones from kNow down to kNow - 295
        // * kStep, which makes its index 298.
        QCOMPARE(list.EntryId(298), late.id);
        // Two rows came in above the view, so the position moves from 20 to 22 and the same entry
        // stays on top. The third came in below and does not count.
        QCOMPARE(list.verticalScrollBar()->value(), 22);
        QCOMPARE(list.EntryId(22), topId);
        QCOMPARE(SelectedIds(list), selected);

        // At the very top the new entries are what the operator sees.
        list.verticalScrollBar()->setValue(0);
        later.time = kNow + 10;
        later.id = f.Append(later);
        QVERIFY(f.store.Flush(kWaitMs));
        // Refreshes at once instead of waiting for the relay and the timer, so the checks after it
        // need no polling.
        window.RefreshNow();
        QCOMPARE(list.verticalScrollBar()->value(), 0);
        QCOMPARE(list.EntryId(0), later.id);
        QCOMPARE(list.Model().RowCount(), 304);
        // The count follows, a few seconds later at most.
        QTRY_VERIFY_WITH_TIMEOUT(
            window.StatusLabel()->text().endsWith(QStringLiteral("по фильтру: 304")),
            2 * StationJournalWindow::kRecountMs);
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
        // One second older than the row at index 700, so its place is 701, beyond the 500 rows
        // loaded.
        old.time = kNow - 700 * kStep - 1;
        old.id = f.Append(old);
        QVERIFY(f.store.Flush(kWaitMs));
        window.RefreshNow();
        // The entry must not be put after the loaded rows, where it would stand out of order; the
        // list stays at one page until its own page is read.
        QCOMPARE(list.Model().RowCount(), StationJournalList::kPageRows);
        LoadAll(list);
        std::vector<int64_t> ids = ShownIds(list);
        QCOMPARE(ids.size(), size_t(801));
        // Exactly once: neither skipped by the paging nor added a second time by the refresh.
        QCOMPARE(std::count(ids.begin(), ids.end(), old.id), 1);
        QCOMPARE(ids[701], old.id);
    }

    void aHiddenWindowCatchesUpWhenShownAgain() {
        JournalFixture f;
        QVERIFY(f.opened);
        f.Fill(10);
        StationJournalWindow window(f.Setup());
        QSignalSpy changed(f.relay.get(), &HistoryChangeRelay::Changed);
        HistoryEntry entry;
        entry.event = HistoryEvent::kStationEnded;
        entry.time = kNow + 1;
        entry.id = f.Append(entry);
        QVERIFY(f.store.Flush(kWaitMs));
        // Waits until the change has been announced, so the unchanged row count below comes from
        // the window being hidden and not from checking too early.
        QTRY_VERIFY(changed.count() > 0);
        QCOMPARE(window.List()->Model().RowCount(), 10);  // hidden: nothing read
        // Showing the window reads what was committed meanwhile.
        window.ShowJournal();
        QCOMPARE(window.List()->Model().RowCount(), 11);
        QCOMPARE(window.List()->EntryId(0), entry.id);
    }

    void aJournalNotThereYetIsSaidAndReadOnceItIs() {
        // The fixture leaves the store unopened, so the window finds no journal to read.
        JournalFixture f(false);
        StationJournalWindow window(f.Setup());
        window.show();
        QVERIFY(window.StatusLabel()->text().startsWith(
            QStringLiteral("Не удалось прочитать журнал станции")));
        QVERIFY(!window.ExportButton()->isEnabled());
        // The window is kept, not built anew: the first commit after opening has to replace the
        // error text, bring the row and enable the export.
        QVERIFY(f.store.Open());
        HistoryEntry entry;
        entry.event = HistoryEvent::kStationStarted;
        entry.time = kNow;
        f.Append(entry);
        QVERIFY(f.store.Flush(kWaitMs));
        QTRY_COMPARE(window.List()->Model().RowCount(), 1);
        QVERIFY(window.StatusLabel()->text().startsWith(QStringLiteral("Показано записей: 1")));
        QVERIFY(window.ExportButton()->isEnabled());
    }

    void exportWritesEveryEntryTheFilterShows() {
        JournalFixture f;
        QVERIFY(f.opened);
        f.Fill(12);
        test::ScopedRecordingPrompts prompts;
        const QString path = QString::fromStdString((f.dir / "journal.csv").string());
        // The answer is queued before the click, since the file name is asked for while the click
        // is handled.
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
        // Compared as bytes, because the file is Windows-1251 with CRLF line ends and reading it
        // as text could hide either.
        const std::string bytes = test::ReadFile(f.dir / "journal.csv");
        QCOMPARE(QByteArray::fromStdString(bytes),
                 QByteArray::fromStdString(Utf8ToCp1251(expected)));
        // rfind at position 0 tests for a prefix, so nothing may come before the header. The bytes
        // are spelled out, which makes this check independent of Utf8ToCp1251, used for the
        // expectation above.
        QVERIFY(bytes.rfind("\xC2\xF0\xE5\xEC\xFF;", 0) == 0);  // "Время" in Windows-1251
    }

    // The export is read on a thread of its own; its dialog's "Отмена", or the station closing
    // the dialog as it shuts down, stops it.
    void anExportStoppedWhileReadGivesNoLines() {
        JournalFixture f;
        QVERIFY(f.opened);
        f.Fill(3000);
        // An entry at a time: the reading lasts long enough for the dialog to be seen.
        const StationJournalExportRun slowly{.expected = 3000, .showAfterMs = 0, .pageRows = 1};
        // Two ways out: the dialog's button, and closing the dialog from outside without the
        // button being pressed.
        const std::pair<const char*, std::function<void(QProgressDialog*)>> stops[] = {
            {"Отмена", [](QProgressDialog* dialog) { dialog->findChild<QPushButton*>()->click(); }},
            {"shutdown", [](QProgressDialog* dialog) { dialog->done(QDialog::Rejected); }},
        };
        for (const auto& [name, stop] : stops) {
            QString title;
            // Set up beforehand, because the export call does not return while its dialog is open.
            // The copy of stop is named explicitly, as structured bindings could not be captured
            // before C++20.
            test::WhenModal<QProgressDialog>([&title, stop = stop](QProgressDialog* dialog) {
                title = dialog->windowTitle();
                stop(dialog);
                return true;
            });
            const auto lines = ReadStationJournalExport(nullptr, f.store.File(), {}, slowly);
            // The title is filled in by the callback, so this also proves that the dialog was
            // really shown and stopped.
            QCOMPARE(title, QStringLiteral("Экспорт"));
            // What had been read by then is dropped. A full run gives 3001 lines, the header and
            // 3000 entries; a stopped one gives none, not even the header.
            QVERIFY2(lines.empty(), name);
        }
        // Not stopped: every entry.
        QCOMPARE(ReadStationJournalExport(nullptr, f.store.File(), {}, {}).size(), size_t(3001));
    }

    void theRelayTellsOfCommitsAndIsNotCalledOnceGone() {
        JournalFixture f;
        QVERIFY(f.opened);
        QSignalSpy changed(f.relay.get(), &HistoryChangeRelay::Changed);
        f.Fill(3);
        // At least one and not three, since several entries may be committed together and
        // announced once.
        QTRY_VERIFY(changed.count() >= 1);
        // Destroys the relay while the store lives on, so the commit below happens with nobody
        // left to tell.
        f.relay.reset();
        HistoryEntry entry;
        entry.time = kNow;
        f.Append(entry);
        QVERIFY(f.store.Flush(kWaitMs));
        QTest::qWait(20);  // nothing may be delivered to the destroyed relay
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::StationJournalWindowTest)
#include "station_journal_window_test.moc"
