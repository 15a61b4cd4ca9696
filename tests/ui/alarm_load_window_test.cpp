// "Нагрузка тревог" over a real journal: the figures in its summary and tables, a period that
// ends before it begins, the export, and the way there from the station journal window.
#include "ui/station_journal/alarm_load_window.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "recording/csv_format.h"
#include "support/recording_prompts.h"
#include "support/station_journal_fixture.h"
#include "ui/report/report_list_view.h"

namespace tavrin {
namespace {

using test::JournalFixture;
using test::kNow;
using test::kWaitMs;

constexpr int64_t kHour = 60 * 60;

// A week of alarms: a flood of 14 sensors two hours ago, one sensor that came every hour
// (twelve times, all acknowledged now), a relay chattering five hours ago and a sensor on
// since two days ago.
class LoadJournal : public JournalFixture {
public:
    LoadJournal() {
        for (int n = 0; n < 14; ++n) {
            // Fourteen different sensors 20 s apart: the last comes 13 * 20 = 260 s after the
            // first.
            Appear(kNow - 2 * kHour + n * 20, 1, 1, n + 1, "превышен порог");
        }
        std::vector<int64_t> frequent;
        for (int n = 0; n < 12; ++n) {
            // The extra 1800 s put these alarms half an hour away from the flood and from the
            // relay, so the worst ten minutes hold the flood alone. The ids are kept for
            // Acknowledge.
            frequent.push_back(Appear(kNow - n * kHour - 1800, 2, 1, 3, "обрыв датчика"));
        }
        for (int n = 0; n < 4; ++n) {
            Appear(kNow - 5 * kHour + n * 10, 3, 2, 1, "реле не отвечает");
        }
        Appear(kNow - 2 * 24 * kHour, 1, 1, 20, "нет питания");
        store.Acknowledge(frequent, "dispatcher", kNow);
        // The load window is given the file's path and not this store, so the entries have to be
        // in the file before a test opens it.
        store.Flush(kWaitMs);
    }

    // Appends one alarm and returns the id that acknowledging needs. The fixture never records an
    // alarm as gone.
    int64_t Appear(int64_t time, uint8_t address, int32_t kind, int32_t device,
                   const std::string& text) {
        HistoryEntry entry;
        entry.event = HistoryEvent::kAlarmAppeared;
        entry.time = time;
        entry.address = address;
        entry.title = "Котельная " + std::to_string(address);
        entry.deviceKind = kind;
        entry.device = device;
        entry.alarmType = 7;
        entry.text = text;
        return store.Append(entry);
    }
};

// The row has to exist, so the tests check RowCount before they read cells.
QStringList Cells(ReportListView* list, int row) {
    return list->Model().Row(row).cells;
}

}  // namespace

// Each test builds its own journal and window, so none depends on what another left behind. A
// report arrives some time after the window is constructed or the button clicked, which is why the
// tests wait for the export button, a signal or the error text before they look at figures.
class AlarmLoadWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this slot before the tests. The expected texts hold local times, which would
    // otherwise change with the machine's time zone.
    void initTestCase() { test::UseMoscowTime(); }

    void showsTheWeeksFiguresInItsTables() {
        LoadJournal f;
        QVERIFY(f.opened);
        AlarmLoadWindow window(f.store.File(), f.clock);
        // Nothing is clicked before this wait: the window computes its first report by itself,
        // over the week checked next.
        QTRY_VERIFY_WITH_TIMEOUT(!window.Busy() && window.ExportButton()->isEnabled(), kWaitMs);

        QCOMPARE(window.FromEdit()->dateTime().toSecsSinceEpoch(), kNow - 7 * 24 * kHour);
        const QString summary = window.SummaryLabel()->text();
        // 14 of the flood, 12 of the frequent sensor, 4 of the relay and the one of two days ago
        // make 31.
        QVERIFY2(summary.contains(QStringLiteral("Тревог за период: 31")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("Худшие 10 минут: 14 (с 14.11.2023 23:13:20)")),
                 qPrintable(summary));
        // The twelve acknowledged 0.5 to 11.5 hours after they came: the median is 6 hours.
        QVERIFY2(summary.contains(QStringLiteral("Медианное время подтверждения: 6 ч 0 мин")),
                 qPrintable(summary));
        // Of the 31 alarms the fixture acknowledged only the frequent sensor's 12, which leaves
        // 19.
        QVERIFY2(summary.contains(QStringLiteral("Не подтверждено: 19")), qPrintable(summary));

        QCOMPARE(window.Floods()->Model().RowCount(), 1);
        QCOMPARE(Cells(window.Floods(), 0),
                 QStringList({"14.11.2023 23:13:20", "14.11.2023 23:17:40", "14"}));
        // Seventeen sources raised alarms (14 in the flood and three others), but the table stops
        // at ten rows.
        QCOMPARE(window.Frequent()->Model().RowCount(), 10);
        QCOMPARE(Cells(window.Frequent(), 0),
                 QStringList({"2 'Котельная 2'", "датчик 3", "12", "обрыв датчика"}));
        // The relay comes second with its 4 alarms; the remaining sources have one each.
        QCOMPARE(Cells(window.Frequent(), 1)[2], QStringLiteral("4"));
        QCOMPARE(window.Chattering()->Model().RowCount(), 1);
        // The relay came 4 times within 30 s. Sensor 3 came 12 times, but an hour apart, and is
        // not listed here.
        QCOMPARE(Cells(window.Chattering(), 0),
                 QStringList({"3 'Котельная 3'", "реле 1", "1", "4", "реле не отвечает"}));
        // None of the fixture's alarms is recorded as gone, yet only the one that is 2 * 24 = 48
        // hours old is listed; the oldest of the others came 11.5 hours ago.
        QCOMPARE(window.Standing()->Model().RowCount(), 1);
        QCOMPARE(Cells(window.Standing(), 0),
                 QStringList({"1 'Котельная 1'", "датчик 20", "13.11.2023 01:13:20", "48,0", "да",
                              "нет питания"}));
        QCOMPARE(window.Shelved()->Model().RowCount(), 0);

        // The last 24 hours leave the sensor on since two days ago out of the count.
        QSignalSpy shown(&window, &AlarmLoadWindow::Shown);
        // The export button is already enabled by the first report and cannot mark the second, so
        // the test counts the Shown signal instead. The spy is in place before the request, so the
        // signal cannot be missed.
        window.ShowLast(24 * kHour);
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, kWaitMs);
        QVERIFY(window.SummaryLabel()->text().contains(QStringLiteral("Тревог за период: 30")));
    }

    void aPeriodEndingBeforeItBeginsIsRefused() {
        LoadJournal f;
        QVERIFY(f.opened);
        AlarmLoadWindow window(f.store.File(), f.clock);
        QTRY_VERIFY_WITH_TIMEOUT(!window.Busy() && window.ExportButton()->isEnabled(), kWaitMs);

        window.FromEdit()->setDateTime(QDateTime::fromSecsSinceEpoch(kNow));
        window.ToEdit()->setDateTime(QDateTime::fromSecsSinceEpoch(kNow - 24 * kHour));
        QTest::mouseClick(window.ShowButton(), Qt::LeftButton);

        // Checked without waiting: the refusal has to happen within the click, with no computation
        // started.
        QVERIFY(!window.Busy());
        QCOMPARE(window.StatusLabel()->text(),
                 QStringLiteral("Начало периода позже его конца: выберите период заново"));
        // The first report was on display, so these checks prove that the refusal clears it: old
        // figures must neither stand beside the new period nor be exported.
        QVERIFY(!window.ExportButton()->isEnabled());
        QVERIFY(window.SummaryLabel()->text().isEmpty());
        QCOMPARE(window.Floods()->Model().RowCount(), 0);
        QCOMPARE(window.Frequent()->Model().RowCount(), 0);
        // Nothing of the week's report shows up later either.
        QTest::qWait(200);
        QCOMPARE(window.Frequent()->Model().RowCount(), 0);

        // A good period again gives the report back.
        window.ToEdit()->setDateTime(QDateTime::fromSecsSinceEpoch(kNow));
        window.FromEdit()->setDateTime(QDateTime::fromSecsSinceEpoch(kNow - 24 * kHour));
        QTest::mouseClick(window.ShowButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.ExportButton()->isEnabled(), kWaitMs);
        // The flood of two hours ago lies within the last 24 hours, so its row returns.
        QCOMPARE(window.Floods()->Model().RowCount(), 1);
    }

    void aJournalThatCannotBeReadIsSaid() {
        JournalFixture f(false);  // no file yet
        AlarmLoadWindow window(f.store.File(), f.clock);
        // Only the start of the message is compared; what follows it is left open.
        QTRY_VERIFY_WITH_TIMEOUT(!window.Busy() && window.StatusLabel()->text().startsWith(
                                                       QStringLiteral("Не удалось прочитать")),
                                 kWaitMs);
        QVERIFY(!window.ExportButton()->isEnabled());
        QVERIFY(window.SummaryLabel()->text().isEmpty());
        QCOMPARE(window.Frequent()->Model().RowCount(), 0);
    }

    void exportWritesTheReportsBytes() {
        LoadJournal f;
        QVERIFY(f.opened);
        test::ScopedRecordingPrompts prompts;
        const QString path = QString::fromStdString((f.dir / "load.csv").string());
        // The answer has to be queued before the click, which asks for the file name.
        prompts.prompts.saveFileAnswers.push_back(path);
        AlarmLoadWindow window(f.store.File(), f.clock);
        QTRY_VERIFY_WITH_TIMEOUT(window.ExportButton()->isEnabled(), kWaitMs);
        QTest::mouseClick(window.ExportButton(), Qt::LeftButton);

        QCOMPARE(prompts.prompts.saveFileQuestions.size(), size_t(1));
        QCOMPARE(prompts.prompts.saveFileQuestions[0].start, QStringLiteral("alarm-load.csv"));
        // Computes the expected report separately, over the same week the window opens with. The
        // check for 31 alarms keeps two empty reports from passing as equal.
        const AlarmLoad load = AlarmLoadReport(f.store.File()).Compute(kNow - 7 * 24 * kHour, kNow);
        QCOMPARE(load.alarms, 31);
        const std::string bytes = test::ReadFile(f.dir / "load.csv");
        QCOMPARE(QByteArray::fromStdString(bytes),
                 QByteArray::fromStdString(CsvBytes(AlarmLoadCsvRows(load))));
        // A successful export shows no message.
        QVERIFY(prompts.prompts.messages.empty());
    }

    // Its default size fits a 1280x800 screen; TAVRIN_SCREENSHOT names a PNG to keep.
    void fitsASmallScreenAtItsDefaultSize() {
        LoadJournal f;
        QVERIFY(f.opened);
        AlarmLoadWindow window(f.store.File(), f.clock);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.ExportButton()->isEnabled(), kWaitMs);
        // Leaves 80 pixels of the screen's width and 60 of its height free.
        QVERIFY(window.width() <= 1200 && window.height() <= 740);
        // If the layout needed more than the default size, its contents would not fit in the
        // window as opened.
        QVERIFY(window.minimumSizeHint().width() <= window.width());
        QVERIFY(window.minimumSizeHint().height() <= window.height());
        QTest::qWait(300);  // the columns fit after the resize settles
        const QByteArray shot = qgetenv("TAVRIN_SCREENSHOT");
        // An unset variable reads as an empty array, so an ordinary run writes no picture.
        if (!shot.isEmpty()) {
            QVERIFY(window.grab().save(QString::fromLocal8Bit(shot)));
        }
    }

    void theStationJournalOpensIt() {
        LoadJournal f;
        QVERIFY(f.opened);
        StationJournalWindow journal(f.Setup());
        QCOMPARE(journal.AlarmLoadButton()->text(), QStringLiteral("Нагрузка тревог…"));
        // The load window does not exist until its button is pressed.
        QVERIFY(journal.AlarmLoad() == nullptr);
        QTest::mouseClick(journal.AlarmLoadButton(), Qt::LeftButton);
        QVERIFY(journal.AlarmLoad() != nullptr);
        QVERIFY(journal.AlarmLoad()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(journal.AlarmLoad()->ExportButton()->isEnabled(), kWaitMs);
        // The same single flood as in the first test shows that the window opened from here reads
        // the same journal.
        QCOMPARE(journal.AlarmLoad()->Floods()->Model().RowCount(), 1);
    }
};

}  // namespace tavrin

// Supplies main with a QApplication, which widgets need. The moc output is included below because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(tavrin::AlarmLoadWindowTest)
#include "alarm_load_window_test.moc"
