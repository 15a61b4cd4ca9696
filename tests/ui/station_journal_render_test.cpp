// The station journal window at the station's screen sizes with a night's entries: every
// text whole, nothing to scroll sideways for. Set TAVRIN_SCREENSHOTS to a directory to keep
// the pictures.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetricsF>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include "support/station_journal_fixture.h"
#include "ui/station_journal/station_journal_cells.h"
#include "ui/station_journal/station_journal_list.h"

namespace tavrin {

using test::JournalFixture;
using test::kNow;
using test::kWaitMs;

// Fills a journal with 51 varied entries, opens the window on it and measures the result at two
// screen sizes. For each size the loaded cell texts are compared with their column's width, the
// widths are added up against the viewport, and visible buttons, combo boxes and check boxes are
// compared with their size hints. FillVaried must finish before the window is built, as the rows
// measured are those the window has read by then.
class StationJournalRenderTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before the tests, so the time column is formatted in the same zone on whatever machine
    // runs them.
    void initTestCase() { test::UseMoscowTime(); }

    void rendersWholeAtTheStationsScreenSizes() {
        JournalFixture f;
        QVERIFY(f.opened);
        FillVaried(f);
        StationJournalWindow window(f.Setup());
        // The same window goes through both sizes, so the second pass also checks that the columns
        // follow a resize.
        for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            window.resize(size);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Lets pending layout and resize events finish; the widths read below would otherwise
            // be those from before the new size.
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
                // Goes through the loaded rows, which is the whole journal here: 51 entries are
                // well below one page.
                for (const ReportRow& row : list.Model().Rows()) {
                    QVERIFY2(metrics.horizontalAdvance(row.cells[column]) <= room,
                             qPrintable(row.cells[column]));
                }
                total += list.columnWidth(column);
            }
            // The description takes what the others leave: nothing to scroll sideways for.
            QCOMPARE(total, list.viewport()->width());
            // The search goes down through nested widgets. Hidden ones are passed over, since
            // their size need not have been laid out.
            for (QWidget* child : window.findChildren<QWidget*>()) {
                if (child->isVisible() &&
                    (qobject_cast<QPushButton*>(child) || qobject_cast<QComboBox*>(child) ||
                     qobject_cast<QCheckBox*>(child))) {
                    QVERIFY2(child->width() >= child->sizeHint().width(),
                             qPrintable(child->objectName()));
                }
            }
            // Empty when the variable is not set, and then no picture is taken. Otherwise mkpath
            // creates missing parent directories too, and the first picture is named
            // journal-1280x800.png.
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
        // The third controller has an empty title, so the journal also holds rows with just a
        // number for the controller.
        const std::pair<uint8_t, const char*> controllers[] = {
            {1, "Котельная №1"}, {2, "Насосная"}, {3, ""}};
        // Fifty steps of 1500 s (25 minutes) begin 75000 s before kNow, nearly 21 hours back; the
        // last entry falls at kNow - 1500.
        int64_t time = kNow - 50 * 1500;
        // Id of the latest alarm that appeared, used as the origin of the next one that went.
        // Entry 0 is an appeared alarm, so the id is set before entry 2 needs it.
        int64_t appeared = 0;
        for (int n = 0; n < 50; ++n, time += 1500) {
            HistoryEntry e;
            e.time = time;
            const auto& [address, title] = controllers[n % 3];
            e.address = address;
            e.title = title;
            // The kind repeats every seven entries while texts repeat every five or four, so the
            // combinations shift: the appeared alarms at n = 0, 1, 7, 8, 14 already use the five
            // alarm texts.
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
                    // Reached at n = 4, 11, 18, 25, 32, 39 and 46, which gives outcomes 4, 1, 3,
                    // 0, 2, 4, 1: the five endings all occur.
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
                    // Reached at n = 6, 13, 20, 27, 34, 41 and 48. Multiples of three (6, 27, 48)
                    // become silenced beeps with an empty text, the others settings changes. Both
                    // belong to the station, so the controller set above is taken off again.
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
        // Appended last but dated a minute before the first entry, so its place in the list has to
        // come from its time and not from its id.
        started.time = kNow - 50 * 1500 - 60;
        started.user = "petrova";
        f.Append(started);
        // The entries must be stored before they can be acknowledged, so the queue is emptied
        // first.
        f.store.Flush(kWaitMs);
        HistoryFilter firstHour;
        // Reaches 15000 s into the fill, to the time of n = 10. Alarms up to there get a name and
        // time in the acknowledgement column and later ones stay open, so both forms are measured.
        firstHour.to = kNow - 40 * 1500;
        f.store.AcknowledgeAll(firstHour, "petrova", kNow - 39 * 1500);
        f.store.Flush(kWaitMs);
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::StationJournalRenderTest)
#include "station_journal_render_test.moc"
