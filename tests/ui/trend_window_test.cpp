// The trend window over a real history file: runs broken at gaps, one axis per unit, the range
// buttons, zoom and pan reading again at the chart's width, the cursor, the CSV export's
// bytes, opening from the tables and the menu, and reads the chart has moved past.
#include "ui/trends/trend_window.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTimeAxis>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>
#include <fstream>
#include <sstream>

#include "history/history_store.h"
#include "platform/cp1251.h"
#include "support/network_station.h"
#include "support/station_journal_fixture.h"
#include "support/temp_dir.h"
#include "ui/draw/view_drop_down_button.h"
#include "ui/network/network_menus.h"
#include "ui/network/network_sensors_list_window.h"
#include "ui/network/network_view_sensors_window.h"
#include "ui/sensors/sensors_view_content_window.h"
#include "ui/sensors/sensors_view_list_window.h"
#include "ui/trends/trend_chart.h"
#include "ui/trends/trend_chart_view.h"
#include "ui/trends/trend_loader.h"
#include "ui/trends/trend_sensor_picker.h"
#include "ui/trends/trend_windows.h"

namespace tavrin {
namespace {

// Most window cases run the same way: a temporary history database is filled through the store, a
// window is built on that file with a fake clock, and the case waits for the Drawn signal before
// looking at the chart. Reads are answered through the event loop, so a signal spy has to exist
// before the action that starts a read. Cases about splitting, holding, axis formats and axes call
// the helpers or the bare chart and need no file. The last two cases go through process-wide
// objects, the trend window registry and Trends(), and must reset them before they end.
constexpr uint8_t kAddress = 5;
constexpr int64_t kNowMs = test::kNow * 1000;  // 15.11.2023 01:13:20 in the test's zone
constexpr int64_t kHourMs = 3600000;
constexpr uint32_t kWaitMs = 10000;

// A stored reading, with times in milliseconds. Small values such as 1 or 20000 are enough where a
// case looks only at the splitting.
TrendPoint P(int64_t timeMs, double value) {
    return {timeMs, value, TrendPoint::Kind::kPoint};
}
// A break in the data. The 0 is only a filler: the kind marks the gap, not the value.
TrendPoint G(int64_t timeMs) {
    return {timeMs, 0, TrendPoint::Kind::kGap};
}

// Builds the label from the number padded to two digits, so 7 becomes "07", which is the text the
// cursor case expects. The units are read as UTF-8 because some cases pass Cyrillic ones. Without
// a threshold argument the sensor has no threshold line.
TrendSensor Sensor(unsigned number, const char* units, std::optional<double> threshold1 = {}) {
    TrendSensor sensor;
    sensor.number = number;
    sensor.label = QStringLiteral("%1").arg(number, 2, 10, QChar('0'));
    sensor.units = QString::fromUtf8(units);
    sensor.thresholds.threshold1 = threshold1;
    sensor.colour = TrendColour(number);
    return sensor;
}

// A history file with the readings a case writes through the store, as the station does.
struct TrendStore {
    // Member order matters here: the store takes its path from dir, and opened is initialised by
    // calling Open on the store. On destruction the order is reversed, so the store goes before
    // the directory that holds its file.
    test::TempDir dir;
    HistoryStore store{dir.Path() / "history.db"};
    bool opened = store.Open();

    // Readings of one sensor (no value: a gap mark, the link lost).
    void Write(unsigned number, const std::vector<std::pair<int64_t, std::optional<double>>>& at) {
        // An empty value is stored as a link loss and a present one as a normal reading, so a case
        // writes a gap simply by passing std::nullopt.
        TrendBatch batch;
        for (const auto& [timeMs, value] : at) {
            batch.readings.push_back({{kAddress, static_cast<uint8_t>(number)},
                                      timeMs,
                                      value,
                                      value ? TrendState::kNormal : TrendState::kNoLink});
        }
        store.AppendTrend(std::move(batch));
        // Flushing before returning puts the readings in place for a window that opens the file
        // next; otherwise its first read could race with the write.
        store.Flush(kWaitMs);
    }
};

TrendWindowSetup Setup(const TrendStore& fixture, FakeClock& clock,
                       std::vector<TrendSensor> sensors) {
    // The clock must outlive the window: cases advance it after the window is built and expect the
    // window to see the new time.
    return {fixture.store.File(), kAddress, QStringLiteral("Котельная"), std::move(sensors), clock};
}

// Counts signals since the spy was created or last cleared, and returns at once if there are
// already enough. To wait for a later redraw, a case therefore clears the spy first.
bool WaitDrawn(QSignalSpy& drawn, int count = 1) {
    return QTest::qWaitFor([&] { return drawn.count() >= count; }, kWaitMs);
}

std::string ReadFile(const QString& path) {
    // Binary mode keeps the \r\n line ends as they were written, so that the export can be
    // compared byte for byte.
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

class TrendWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other cases. The expected cursor and CSV texts hold local times, so
    // without a fixed zone they would depend on the machine.
    void initTestCase() { test::UseMoscowTime(); }

    void seriesSplitAtGaps_data() {
        QTest::addColumn<std::vector<TrendPoint>>("points");
        QTest::addColumn<std::vector<int>>("runSizes");
        // Each change of value is a step: the old value held to the new one's time.
        QTest::newRow("no gap") << std::vector<TrendPoint>{P(1, 1), P(2, 2), P(3, 3)}
                                << std::vector<int>{5};
        // Each side has two points with different values, so each becomes a run of three: for 1
        // then 2, the points are (1,1), (2,1) and (2,2).
        QTest::newRow("a gap in the middle")
            << std::vector<TrendPoint>{P(1, 1), P(2, 2), G(3), P(4, 4), P(5, 5)}
            << std::vector<int>{3, 3};
        QTest::newRow("an unchanged value adds no step")
            << std::vector<TrendPoint>{P(1, 1), P(2, 1), P(3, 1)} << std::vector<int>{3};
        // Two gaps in a row, or a gap at either end, must not leave an empty run behind. Each lone
        // reading becomes a run of one point.
        QTest::newRow("gaps at both ends and twice")
            << std::vector<TrendPoint>{G(0), P(1, 1), G(2), G(3), P(4, 4), G(5)}
            << std::vector<int>{1, 1};
        // With no readings the result has no runs at all, rather than one empty run.
        QTest::newRow("only gaps") << std::vector<TrendPoint>{G(1), G(2)} << std::vector<int>{};
    }
    void seriesSplitAtGaps() {
        QFETCH(std::vector<TrendPoint>, points);
        QFETCH(std::vector<int>, runSizes);
        const std::vector<std::vector<QPointF>> runs = SplitAtGaps(points);
        // Only the sizes are compared, which keeps the table short; the exact points of a run are
        // checked in the next case.
        std::vector<int> sizes;
        for (const auto& run : runs) {
            sizes.push_back(static_cast<int>(run.size()));
        }
        QCOMPARE(sizes, runSizes);
        // No run reaches over a gap.
        for (const TrendPoint& gap : points) {
            if (!gap.IsGap()) {
                continue;
            }
            // A run may lie wholly before or wholly after a gap. It fails only if it starts before
            // the gap's time and ends after it. Calling front and back relies on no run being
            // empty.
            for (const auto& run : runs) {
                QVERIFY(!(run.front().x() < gap.timeMs && run.back().x() > gap.timeMs));
            }
        }
    }

    // A dead-banded rise: the value stays at 6 until the reading of 27 was stored, not a slope
    // from the reading before.
    void aRunHoldsEachValueUntilTheNextPoint() {
        const std::vector<std::vector<QPointF>> runs =
            SplitAtGaps({P(0, 6), P(20000, 27), P(35000, 7)});
        QCOMPARE(runs.size(), size_t{1});
        // Three readings give five points: the first as it is, then two for each change, the old
        // value at the new time followed by the new value at that same time.
        const std::vector<QPointF> expected{
            {0, 6}, {20000, 6}, {20000, 27}, {35000, 27}, {35000, 7}};
        QCOMPARE(runs[0], expected);
    }

    // A steady sensor is stored once a minute: its last reading holds towards the present,
    // but never past a minute, a break or the present itself.
    void theLastReadingHoldsUpToAMinute_data() {
        QTest::addColumn<std::vector<TrendPoint>>("points");
        QTest::addColumn<qint64>("holdUntil");
        QTest::addColumn<double>("lineEnds");
        QTest::addColumn<bool>("valueAt40s");
        const std::vector<TrendPoint> steady{P(0, 6), P(20000, 7)};
        // The last reading is at 20000 and may hold until 80000, a minute later. The present,
        // 50000, comes first, so the line ends there.
        QTest::newRow("to the present") << steady << qint64{50000} << 50000.0 << true;
        // Here the present is far away, so the minute decides: 20000 + 60000 = 80000.
        QTest::newRow("a minute at most") << steady << qint64{200000} << 80000.0 << true;
        // A hold time earlier than the last reading adds nothing, so the line ends at the reading
        // itself, 20000.
        QTest::newRow("nothing to hold to") << steady << qint64{0} << 20000.0 << false;
        // The gap at 30000 closes the run. The line ends at the last reading, 20000, and is not
        // drawn on to the gap.
        QTest::newRow("not over a break") << std::vector<TrendPoint>{P(0, 6), P(20000, 7), G(30000)}
                                          << qint64{50000} << 20000.0 << false;
    }
    void theLastReadingHoldsUpToAMinute() {
        QFETCH(std::vector<TrendPoint>, points);
        QFETCH(qint64, holdUntil);
        QFETCH(double, lineEnds);
        QFETCH(bool, valueAt40s);
        const std::vector<std::vector<QPointF>> runs = SplitAtGaps(points, holdUntil);
        QVERIFY(!runs.empty());
        // The held end keeps the last value, 7, in every row; only its time differs.
        QCOMPARE(runs.back().back(), QPointF(lineEnds, 7));
        // The cursor reads what the line shows.
        QCOMPARE(ValueAt(points, 40000, holdUntil).has_value(), valueAt40s);
        // One millisecond past the end of the line there must be no value: 50001, 80001 and 20001
        // in the three steady rows. The row that ends in a gap is left out of this check.
        if (!points.back().IsGap()) {
            QVERIFY(!ValueAt(points, static_cast<int64_t>(lineEnds) + 1, holdUntil).has_value());
        }
    }

    void timeAxisFormat_data() {
        QTest::addColumn<qint64>("spanMs");
        QTest::addColumn<QString>("format");
        QTest::newRow("two minutes: ticks 20 s apart")
            << qint64{120000} << QStringLiteral("HH:mm:ss");
        QTest::newRow("six minutes: ticks a minute apart")
            << qint64{360000} << QStringLiteral("HH:mm");
        QTest::newRow("an hour") << qint64{3600000} << QStringLiteral("HH:mm");
        QTest::newRow("a week") << qint64{7LL * 86400000} << QStringLiteral("dd.MM HH:mm");
    }
    void timeAxisFormat() {
        QFETCH(qint64, spanMs);
        QFETCH(QString, format);
        // With seven ticks there are six intervals. Two minutes give 120000 / 6 = 20 s, so seconds
        // are needed to tell ticks apart; six minutes give exactly one minute, and HH:mm is
        // enough. Over a week the date is needed as well.
        QCOMPARE(TimeAxisFormat(spanMs, 7), format);
    }

    // A lost link in the file is drawn as a break: two lines, neither across it.
    void theChartBreaksItsLineWhereTheLinkWasLost() {
        TrendStore fixture;
        QVERIFY(fixture.opened);
        // Readings come every 10 s from 50 to 30 minutes ago, then a gap mark, then nothing until
        // 20 minutes ago. All of it lies in the hour that the window shows at first, so no range
        // has to be set.
        const int64_t lost = kNowMs - 30 * 60000;
        std::vector<std::pair<int64_t, std::optional<double>>> readings;
        for (int64_t t = kNowMs - 50 * 60000; t < lost; t += 10000) {
            readings.emplace_back(t, 1.0);
        }
        readings.emplace_back(lost, std::nullopt);
        const int64_t back = kNowMs - 20 * 60000;
        for (int64_t t = back; t <= kNowMs; t += 10000) {
            readings.emplace_back(t, 2.0);
        }
        fixture.Write(7, readings);
        FakeClock clock(1000, test::kNow);
        TrendWindow window(Setup(fixture, clock, {Sensor(7, "ppm", 20.0)}));
        QSignalSpy drawn(&window, &TrendWindow::Drawn);
        window.ShowSensors({7});
        QVERIFY(WaitDrawn(drawn));
        const std::vector<QLineSeries*> runs = window.Chart()->Runs(0);
        QCOMPARE(runs.size(), size_t(2));
        // The first line stops at its last reading, 10 s before the loss, and is not held up to
        // the gap mark.
        QVERIFY(runs[0]->points().back().x() < static_cast<double>(lost));
        QCOMPARE(runs[1]->points().front().x(), static_cast<double>(back));
        // The threshold is a dashed line across the range, in the sensor's colour.
        const std::vector<QLineSeries*> thresholds = window.Chart()->ThresholdLines(0);
        QCOMPARE(thresholds.size(), size_t(1));
        QCOMPARE(thresholds[0]->pen().style(), Qt::DashLine);
        QCOMPARE(thresholds[0]->pen().color(), runs[0]->pen().color());
        QCOMPARE(thresholds[0]->at(0).y(), 20.0);
        // The threshold line has two points, at the edges of the range, and so runs on through the
        // gap where the readings have none.
        QCOMPARE(thresholds[0]->at(0).x(), static_cast<double>(kNowMs - kHourMs));
        QCOMPARE(thresholds[0]->at(1).x(), static_cast<double>(kNowMs));
    }

    void oneValueAxisPerUnit() {
        TrendChart chart;
        // AxisOf takes the position in this list, not the sensor number. Positions 0 and 2 share
        // "ppm", so four sensors need three axes.
        chart.SetSensors(
            {Sensor(1, "ppm"), Sensor(2, "%НКПР"), Sensor(3, "ppm"), Sensor(4, "%об.д.")});
        QCOMPARE(chart.ValueAxes().size(), size_t(3));
        QCOMPARE(chart.AxisOf(0), chart.AxisOf(2));
        QVERIFY(chart.AxisOf(0) != chart.AxisOf(1) && chart.AxisOf(1) != chart.AxisOf(3));
        QCOMPARE(chart.AxisOf(0)->titleText(), QString("ppm"));
        QCOMPARE(chart.AxisOf(1)->titleText(), QString("%НКПР"));
        // Axes take sides in turn, in the order their units first appear: left, right, left.
        QCOMPARE(chart.ValueAxes()[0]->alignment(), Qt::AlignLeft);
        QCOMPARE(chart.ValueAxes()[1]->alignment(), Qt::AlignRight);
        QCOMPARE(chart.ValueAxes()[2]->alignment(), Qt::AlignLeft);
        // Each axis fits its own sensors' values and thresholds.
        chart.SetSeries({{P(1, 5), P(2, 7)}, {P(1, 50)}, {P(1, 9)}, {}});
        QVERIFY(chart.AxisOf(0)->min() <= 5 && chart.AxisOf(0)->max() >= 9);
        QVERIFY(chart.AxisOf(0)->max() < 50);
        QVERIFY(chart.AxisOf(1)->min() <= 50 && chart.AxisOf(1)->max() >= 50);
    }

    // The span is passed as an int and cast back in the case. The expected lengths are counted
    // from the hour constant, for example 7 * 24 hours for the week.
    void theRangeButtonsSetTheRange_data() {
        QTest::addColumn<int>("span");
        QTest::addColumn<qint64>("spanMs");
        QTest::newRow("1 ч") << int(TrendSpan::kHour) << qint64(kHourMs);
        QTest::newRow("8 ч") << int(TrendSpan::kEightHours) << qint64(8 * kHourMs);
        QTest::newRow("24 ч") << int(TrendSpan::kDay) << qint64(24 * kHourMs);
        QTest::newRow("7 дней") << int(TrendSpan::kWeek) << qint64(7 * 24 * kHourMs);
        QTest::newRow("30 дней") << int(TrendSpan::kMonth) << qint64(30 * 24 * kHourMs);
    }
    void theRangeButtonsSetTheRange() {
        QFETCH(int, span);
        QFETCH(qint64, spanMs);
        TrendStore fixture;
        FakeClock clock(1000, test::kNow);
        TrendWindow window(Setup(fixture, clock, {Sensor(7, "ppm")}));
        window.ShowSensors({7});
        // From a range of the operator's own, the button goes back to the span up to now.
        window.ShowRange(kNowMs - 10 * kHourMs, kNowMs - 9 * kHourMs);
        // Five seconds pass before the click, so a button that used the time at which the window
        // was opened would give an edge 5000 ms too early.
        clock.Advance(5000);
        window.SpanButton(static_cast<TrendSpan>(span))->click();
        QVERIFY(window.SpanButton(static_cast<TrendSpan>(span))->isChecked());
        // The range is set within the click itself. Nothing is waited for, because these checks
        // need no data to have been read.
        QCOMPARE(window.Chart()->ToMs(), kNowMs + 5000);
        QCOMPARE(window.Chart()->FromMs(), kNowMs + 5000 - spanMs);
        QCOMPARE(window.Chart()->TimeAxis()->min().toMSecsSinceEpoch(), kNowMs + 5000 - spanMs);
        // Dividing by 60000 compares whole minutes, so seconds that the edit might drop do not
        // matter.
        QCOMPARE(window.FromEdit()->dateTime().toMSecsSinceEpoch() / 60000,
                 (kNowMs + 5000 - spanMs) / 60000);
    }

    // "Период…" with its two times; live mode moves the right edge to now at each refresh.
    void thePeriodAndTheLiveMode() {
        TrendStore fixture;
        FakeClock clock(1000, test::kNow);
        TrendWindow window(Setup(fixture, clock, {Sensor(7, "ppm")}));
        // A new window starts in live mode; choosing a period of one's own ends it and enables the
        // time edits.
        QVERIFY(window.IsLive());
        window.PeriodButton()->click();
        QVERIFY(!window.IsLive() && window.FromEdit()->isEnabled());
        window.FromEdit()->setDateTime(QDateTime::fromMSecsSinceEpoch(kNowMs - 3 * kHourMs));
        window.ToEdit()->setDateTime(QDateTime::fromMSecsSinceEpoch(kNowMs - kHourMs));
        // Setting the time from code does not emit editingFinished, so the case emits it as
        // leaving the field would. One signal is enough for both edits, since both are read when
        // the range is applied.
        emit window.ToEdit()->editingFinished();
        QCOMPARE(window.Chart()->FromMs(), kNowMs - 3 * kHourMs);
        QCOMPARE(window.Chart()->ToMs(), kNowMs - kHourMs);

        window.LiveBox()->click();
        QVERIFY(window.IsLive());
        QCOMPARE(window.Chart()->ToMs(), kNowMs);
        // Going back to live keeps the length of the range, not its start: the period ran from 3
        // hours to 1 hour ago, so the live range is the last 2 hours.
        QCOMPARE(window.Chart()->FromMs(), kNowMs - 2 * kHourMs);
        QVERIFY(window.LiveTimer().isActive());
        QCOMPARE(window.LiveTimer().interval(), TrendWindow::kLiveMs);
        // The fake clock moves first and FollowNow is called directly, so the case does not have
        // to wait for a real timer.
        clock.Advance(TrendWindow::kLiveMs);
        window.FollowNow();  // what the timer does
        QCOMPARE(window.Chart()->ToMs(), kNowMs + TrendWindow::kLiveMs);
    }

    // A zoom reads the narrower range again at the chart's width: the stored readings
    // instead of the minutes' lows and highs.
    void aZoomReadsTheVisibleRangeAgain() {
        TrendStore fixture;
        std::vector<std::pair<int64_t, std::optional<double>>> readings;
        // Three days at 30 s make 8641 readings. The value alternates between 1 and 3, so each
        // minute holds both a low and a high.
        for (int64_t t = kNowMs - 3 * 24 * kHourMs; t <= kNowMs; t += 30000) {
            readings.emplace_back(t, (t / 30000) % 2 == 0 ? 1.0 : 3.0);
        }
        fixture.Write(7, readings);
        // Write stores only readings, so the minute aggregates are added by hand with the same low
        // and high. The week view reads these.
        TrendBatch minutes;
        for (int64_t m = MinuteOf(kNowMs - 3 * 24 * kHourMs); m <= MinuteOf(kNowMs); ++m) {
            MinuteAggregate minute{{kAddress, 7}, m};
            minute.Add(1.0);
            minute.Add(3.0);
            minutes.minutes.push_back(minute);
        }
        fixture.store.AppendTrend(std::move(minutes));
        fixture.store.Flush(kWaitMs);

        FakeClock clock(1000, test::kNow);
        TrendWindow window(Setup(fixture, clock, {Sensor(7, "ppm")}));
        window.resize(1280, 800);
        window.show();
        // The wait matters because the number of points read depends on the plot's width, and the
        // positions used below need a laid-out chart.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy drawn(&window, &TrendWindow::Drawn);
        window.ShowSensors({7});
        window.ShowSpan(TrendSpan::kWeek);
        QVERIFY(WaitDrawn(drawn));
        // A week is too long for the stored readings at this width, so the status names the
        // minutes as the source.
        QVERIFY(window.StatusLabel()->text().contains("по минутам"));

        // Twelve hours ago is well inside the three days of data, so the range still has readings
        // around it after zooming.
        const int64_t centre = kNowMs - 12 * kHourMs;
        TrendChartView& view = *window.ChartView();
        const QPointF at(view.XOf(centre), view.Chart()->plotArea().center().y());
        // Each step is one wheel notch of 120. Thirty of them have to take 168 hours below one,
        // which needs a factor of about 1.19 per notch on average.
        for (int step = 0; step < 30; ++step) {
            QWheelEvent wheel(at, view.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // A graphics view gets its wheel events through the viewport, so the event is sent
            // there.
            QApplication::sendEvent(view.viewport(), &wheel);
        }
        QVERIFY(!window.IsLive());
        const int64_t span = window.Chart()->ToMs() - window.Chart()->FromMs();
        QVERIFY(span < kHourMs);
        // The time under the cursor stayed there.
        QVERIFY(std::abs(view.TimeAt(at.x()) - centre) < span / 100);
        // Zooming changes the range at once but reads later. Clearing the spy here makes the wait
        // count only the redraw that follows the zoom.
        drawn.clear();
        QVERIFY(WaitDrawn(drawn));
        QVERIFY(window.StatusLabel()->text().contains("записанные"));
        const std::vector<TrendPoint>& points = window.Chart()->Series()[0];
        QVERIFY(!points.empty());
        // A spacing of exactly 30 s shows that these are the stored readings; minute data could
        // not be spaced like this.
        for (size_t i = 1; i < points.size(); ++i) {
            QCOMPARE(points[i].timeMs - points[i - 1].timeMs, int64_t(30000));
        }
        // At most two points per pixel column may come back, enough for a low and a high.
        QVERIFY(static_cast<int>(points.size()) <= 2 * view.PlotColumns());

        // Dragging with the middle button moves the range and reads it again.
        const int64_t from = window.Chart()->FromMs();
        QTest::mousePress(view.viewport(), Qt::MiddleButton, {}, QPoint(400, 300));
        // The move is built by hand so that it carries the middle button as held down. Going from
        // x 400 to 300 drags the chart to the left, which brings later times into view and so
        // raises the start.
        QMouseEvent move(QEvent::MouseMove, QPointF(300, 300), view.mapToGlobal(QPointF(300, 300)),
                         Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
        QTest::mouseRelease(view.viewport(), Qt::MiddleButton, {}, QPoint(300, 300));
        QVERIFY(window.Chart()->FromMs() > from);
        drawn.clear();
        QVERIFY(WaitDrawn(drawn));
        QVERIFY(window.Chart()->Series()[0].front().timeMs >= window.Chart()->FromMs());
    }

    void theCursorShowsTheTimeAndEveryValue() {
        TrendStore fixture;
        fixture.Write(7, {{kNowMs - 20 * 60000, 0.5}, {kNowMs - 19 * 60000, 0.75}});
        // Sensor 8 loses its link one second after its only reading, so at the cursor it has no
        // value to show although it is in the chart.
        fixture.Write(8, {{kNowMs - 20 * 60000, 12.0}, {kNowMs - 20 * 60000 + 1000, std::nullopt}});
        FakeClock clock(1000, test::kNow);
        TrendWindow window(Setup(fixture, clock, {Sensor(7, "ppm"), Sensor(8, "%НКПР")}));
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy drawn(&window, &TrendWindow::Drawn);
        window.ShowSensors({7, 8});
        QVERIFY(WaitDrawn(drawn));
        TrendChartView& view = *window.ChartView();
        // Halfway between the two readings of sensor 7 the line still holds the first, so the
        // label must say 0.5 and not a mean of 0.625.
        const double x = view.XOf(kNowMs - 19 * 60000 - 30000);
        view.ShowCursorAt(QPoint(static_cast<int>(std::lround(x)),
                                 static_cast<int>(view.Chart()->plotArea().center().y())));
        QVERIFY(view.CursorLabel()->isVisible());
        const QStringList lines = view.CursorLabel()->text().split('\n');
        QCOMPARE(lines.size(), 3);
        // The exact time is 00:53:50, but the seconds are left out: an hour over fewer than 1280
        // pixels is about 3 s a pixel, and the position is rounded to a whole one.
        QVERIFY(lines[0].startsWith("15.11.2023 00:53:"));
        QCOMPARE(lines[1], QString("07: 0,5000 ppm"));
        QCOMPARE(lines[2], QString("08: нет данных"));
    }

    void theDataExportWritesTheShownPointsAsTheMeasurementFilesDo() {
        TrendStore fixture;
        fixture.Write(7, {{kNowMs - 50000, 0.5},
                          {kNowMs - 40000, 1.25},
                          {kNowMs - 30000, std::nullopt},
                          {kNowMs - 20000, 20.0}});
        FakeClock clock(1000, test::kNow);
        TrendSensor methane = Sensor(7, "ppm");
        // Quotes and Cyrillic in the label check that it reaches the file unchanged apart from the
        // encoding.
        methane.label = QStringLiteral("07 'Метан'");
        TrendWindow window(Setup(fixture, clock, {methane}));
        QSignalSpy drawn(&window, &TrendWindow::Drawn);
        window.ShowSensors({7});
        window.ShowRange(kNowMs - kHourMs, kNowMs);
        QVERIFY(WaitDrawn(drawn));

        test::ScopedRecordingPrompts prompts;
        const QString path = QString::fromStdString((fixture.dir.Path() / "trend.csv").string());
        // The answer is queued before the click, because the prompt is asked for and answered
        // while the click is handled.
        prompts.prompts.saveFileAnswers.push_back(path);
        window.SaveDataButton()->click();
        QCOMPARE(prompts.prompts.saveFileQuestions.size(), size_t(1));
        QCOMPARE(prompts.prompts.saveFileQuestions[0].start, QString("trend-005.csv"));
        // The times follow from 01:13:20: 50 s earlier is 01:12:30. The number of decimals falls
        // as the value grows, four for 0.5, three for 1.25 and two for 20, with a decimal comma. A
        // gap keeps its row but leaves the value empty.
        const std::string expected = Utf8ToCp1251(
            "Время;Датчик;Показания\r\n"
            "2023-11-15 01:12:30;07 'Метан';0,5000\r\n"
            "2023-11-15 01:12:40;07 'Метан';1,250\r\n"
            "2023-11-15 01:12:50;07 'Метан';\r\n"
            "2023-11-15 01:13:00;07 'Метан';20,00\r\n");
        QCOMPARE(ReadFile(path), expected);
    }

    void thePictureIsSavedAsPng() {
        TrendStore fixture;
        FakeClock clock(1000, test::kNow);
        TrendWindow window(Setup(fixture, clock, {Sensor(7, "ppm")}));
        window.resize(1280, 800);
        test::ScopedRecordingPrompts prompts;
        const QString path = QString::fromStdString((fixture.dir.Path() / "trend.png").string());
        prompts.prompts.saveFileAnswers.push_back(path);
        window.SavePictureButton()->click();
        QImage image(path);
        QVERIFY(!image.isNull());
        // The picture has the size of the chart view, not of the whole window.
        QCOMPARE(image.size(), window.ChartView()->size());
        QVERIFY(prompts.prompts.messages.empty());
        // A path that cannot be written says so.
        prompts.prompts.saveFileAnswers.push_back(path + "/no/such/dir.png");
        window.SavePictureButton()->click();
        QCOMPARE(prompts.prompts.messages.size(), size_t(1));
    }

    // The answer to a range the chart has since left is never drawn.
    void aStaleAnswerIsDropped() {
        TrendStore fixture;
        fixture.Write(7, {{kNowMs - 50000, 0.5}});
        TrendLoader loader(fixture.store.File());
        QSignalSpy loaded(&loader, &TrendLoader::Loaded);
        // Both queries go in with generation 0; the loader gives each its own number, returns it,
        // and puts it in the answer. The only reading is 50 s old, so it lies in the second range
        // and not in the first.
        TrendQuery old{0, {{kAddress, 7}}, kNowMs - 2 * kHourMs, kNowMs - kHourMs, 500};
        TrendQuery wanted{0, {{kAddress, 7}}, kNowMs - kHourMs, kNowMs, 500};
        const uint64_t first = loader.Request(old);
        const uint64_t second = loader.Request(wanted);
        QVERIFY(second > first);
        QVERIFY(QTest::qWaitFor([&] { return loaded.count() >= 1; }, kWaitMs));
        // Gives an answer to the first request the chance to arrive, so that the count of one
        // means it was dropped and not merely slow.
        QCoreApplication::processEvents();
        QCOMPARE(loaded.count(), 1);
        const auto answer = loaded.at(0).at(0).value<TrendAnswer>();
        QCOMPARE(answer.query.generation, second);
        QCOMPARE(answer.series.at(0).points.size(), size_t(1));

        // One that comes back after a newer request was made is dropped however it arrives.
        TrendAnswer late = answer;
        // The same answer with the older number stands for a read that finishes late. Deliver is
        // called directly, so the count can be checked at once.
        late.query.generation = first;
        loader.Deliver(late);
        QCOMPARE(loaded.count(), 1);
        // Now the earlier range is asked for again under a newer number, which makes the answer
        // kept from before out of date. Had it been let through, the second signal would carry the
        // other start time.
        loader.Request(old);
        loader.Deliver(answer);  // answers the request before the last
        QVERIFY(QTest::qWaitFor([&] { return loaded.count() >= 2; }, kWaitMs));
        QCOMPARE(loaded.at(1).at(0).value<TrendAnswer>().query.fromMs, old.fromMs);
        QCOMPARE(loaded.count(), 2);
    }

    // "Тренд" in the network sensors table's context menu opens the controller's window with
    // that sensor; double-click there still opens its settings.
    void theNetworkTableOpensTheSensorsTrend() {
        test::NetworkStation station;
        test::TempDir dir;
        QVERIFY(station.context.OpenHistory(dir.Path() / "history.db"));
        InstallTrendWindows();
        ControllerExternals& c = station.engine.Add(kAddress);
        // Slot indexes start at 0 and sensor numbers at 1, so these are sensors 1 and 7, shown in
        // rows 0 and 1.
        c.image.sensors[0] = test::Sensor("A");
        c.image.sensors[6] = test::Sensor("B");
        NetworkViewSensorsWindow panel(nullptr, QRect(0, 0, 1000, 300), kAddress);
        panel.List()->selectRow(1);
        QAction* trend = FindMenuCommand(panel.ContextMenu(), ID_SENSOR_TREND);
        QVERIFY(trend != nullptr);
        QCOMPARE(trend->text(), QString("Тренд"));
        // The command belongs to the context menu only and must not appear under the operations
        // button.
        QVERIFY(FindMenuCommand(panel.OperationsButton()->Menu(), ID_SENSOR_TREND) == nullptr);
        trend->trigger();
        TrendWindow* window = TrendWindows::Instance().WindowOf(kAddress);
        QVERIFY(window != nullptr);
        QCOMPARE(window->Picker()->Chosen(), std::vector<unsigned>{7});
        QCOMPARE(window->windowTitle(), QString("Тренды — Контроллер 5"));
        // The threshold comes from the sensor in the controller's image, so opening from the table
        // has to carry it over to the chart.
        QCOMPARE(window->Chart()->Sensors().at(0).thresholds.threshold1, std::optional<double>(20));

        // Opening again adds to the same window.
        panel.List()->selectRow(0);
        // The same action is triggered again after the selection has changed, so it must look up
        // the row when triggered, not when the menu was built. The chosen numbers come back in
        // ascending order, although 7 was added first.
        trend->trigger();
        QCOMPARE(TrendWindows::Instance().WindowOf(kAddress), window);
        QCOMPARE(window->Picker()->Chosen(), (std::vector<unsigned>{1, 7}));

        // The registry and Trends() outlive the case, so both are cleared; otherwise the next case
        // would start with this one's window and station.
        CloseTrends();
        QVERIFY(TrendWindows::Instance().WindowOf(kAddress) == nullptr);
        Trends() = {};
    }

    // In the readings view a double-click (which did nothing) opens the sensor's trend; the
    // "Отображение" menu's item opens the controller's first eight sensors.
    void theReadingsViewAndTheMenuOpenTrends() {
        test::NetworkStation station;
        test::TempDir dir;
        QVERIFY(station.context.OpenHistory(dir.Path() / "history.db"));
        InstallTrendWindows();
        ControllerExternals& c = station.engine.Add(kAddress);
        // Ten sensors are more than a chart takes, so the menu's choice of the first eight can be
        // told apart from taking them all.
        for (int slot = 0; slot < 10; ++slot) {
            c.image.sensors[static_cast<size_t>(slot)] = test::Sensor("S");
        }
        SensorsViewContentWindow content(nullptr, kAddress);
        content.resize(1000, 600);
        content.show();
        QVERIFY(QTest::qWaitForWindowExposed(&content));
        SensorsViewListWindow& list = *content.List();
        // Slot 4 is sensor 5. The row is looked up rather than assumed, and the click goes to the
        // middle of a cell in the viewport, which needs the view to be shown first.
        const int row = list.RowOf(4);
        QVERIFY(row >= 0);
        const QRect cell = list.visualRect(list.Model().index(row, 1));
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
        QCoreApplication::processEvents();
        TrendWindow* window = TrendWindows::Instance().WindowOf(kAddress);
        QVERIFY(window != nullptr);
        QCOMPARE(window->Picker()->Chosen(), std::vector<unsigned>{5});
        CloseTrends();

        // An empty sensor list means no particular sensor was asked for, and the window then picks
        // the first eight itself.
        OpenTrends({kAddress, {}});
        window = TrendWindows::Instance().WindowOf(kAddress);
        QVERIFY(window != nullptr);
        QCOMPARE(window->Picker()->Chosen(), (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 8}));
        // A ninth sensor waits until one is taken off.
        QVERIFY(!window->AddSensor(9));
        QVERIFY(window->StatusLabel()->text().contains("уже 8"));
        QVERIFY(!(window->Picker()->ItemOf(9)->flags() & Qt::ItemIsEnabled));
        window->Picker()->ItemOf(1)->setCheckState(Qt::Unchecked);
        QVERIFY(window->AddSensor(9));
        CloseTrends();
        Trends() = {};
    }
};

}  // namespace tavrin

// Creates the application object that widgets need and runs the private slots. The moc file is
// included below because the class is declared in this source file and not in a header.
QTEST_MAIN(tavrin::TrendWindowTest)
#include "trend_window_test.moc"
