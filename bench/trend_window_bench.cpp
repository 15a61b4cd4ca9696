// The trend window over a generated history file: opening a 7-day chart of 8 sensors, a
// 1-year chart of one sensor, and the redraw after a zoom (the read at the chart's width and
// the repaint), each until the chart is drawn and painted.
//
// The file: one compact controller's 8 sensors through the readings' sink for 7 days (a
// refresh every 5 s; the carbon monoxide sensors noisy, so nearly every refresh is stored),
// and a ninth sensor with a year of minutes as the sink writes them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <filesystem>

#include "engine/reading_history.h"
#include "history/history_store.h"
#include "history_file.h"
#include "model/controller_model.h"
#include "ui/trends/trend_chart.h"
#include "ui/trends/trend_chart_view.h"
#include "ui/trends/trend_window.h"
#include "year_of_minutes.h"

namespace tavrin {
namespace {

constexpr uint8_t kAddress = 1;
constexpr unsigned kYearSensor = 9;
constexpr int kSensors = 8;
constexpr int64_t kRefreshMs = 5000;
constexpr int64_t kDayMs = 24LL * 60 * 60 * 1000;
constexpr int64_t kStartMs = 1735689600000LL;  // 2025-01-01 00:00 UTC
constexpr int64_t kWeekEndMs = kStartMs + 7 * kDayMs;
constexpr int64_t kYearEndMs = kStartMs + 365 * kDayMs;
constexpr int kWaitMs = 60000;

std::filesystem::path File() {
    auto dir = std::filesystem::temp_directory_path() / "tavrin-trend-window-bench";
    std::filesystem::create_directories(dir);
    return dir / "trends.db";
}

ControllerSnapshot CompactController() {
    ControllerSnapshot snapshot;
    snapshot.address = kAddress;
    snapshot.listed = snapshot.linkUp = snapshot.imageReady = snapshot.everConnected = true;
    snapshot.data.recordFormat68 = 1;
    std::memset(snapshot.data.sensors.data(), 0xFF, sizeof snapshot.data.sensors);
    for (int slot = 0; slot < kSensors; ++slot) {
        SensorRecord& record = snapshot.data.sensors[static_cast<size_t>(slot)];
        std::memcpy(record.serial, "N0000001", 8);
        std::memset(record.unitCode, 0, sizeof record.unitCode);
        std::memcpy(record.unitCode, slot % 2 == 0 ? "mgm3" : "LEL", slot % 2 == 0 ? 4 : 3);
        record.range = slot % 2 == 0 ? 200.0f : 100.0f;
        record.flags = 0;
        snapshot.data.sensorStatusRead[static_cast<size_t>(slot)] = 1;
    }
    return snapshot;
}

void Generate() {
    RemoveHistoryFile(File());
    HistoryStore store(File());
    if (!store.Open()) {
        std::fprintf(stderr, "cannot open %s\n", File().c_str());
        std::exit(1);
    }
    {
        ReadingHistory sink(store);
        ControllerSnapshot controller = CompactController();
        uint32_t seed = 12345;
        int64_t refreshes = 0;
        for (int64_t t = kStartMs; t < kWeekEndMs; t += kRefreshMs) {
            for (int slot = 0; slot < kSensors; ++slot) {
                seed = seed * 1664525u + 1013904223u;
                const float noise = (static_cast<float>(seed >> 8) / 16777216.0f) * 2 - 1;
                const bool excursion = slot % 2 == 0 && (t / 1000) % 240 < 20;
                const float value =
                    slot % 2 == 0 ? (excursion ? 25.0f : 5.0f) + noise : 0.05f + 0.02f * noise;
                controller.data.sensorValue[static_cast<size_t>(slot)] = value;
                controller.data.sensorStatus[static_cast<size_t>(slot)] = kSensorReadingValid;
            }
            sink.Refresh(controller, t);
            if (++refreshes % 2000 == 0) {
                store.Flush(600000);
            }
        }
        sink.Close(kWeekEndMs);
    }
    AppendYearOfMinutes(store, {kAddress, static_cast<uint8_t>(kYearSensor)}, kStartMs);
    store.Close();
}

std::vector<TrendSensor> Sensors() {
    std::vector<TrendSensor> sensors;
    for (unsigned number = 1; number <= kYearSensor; ++number) {
        TrendSensor sensor;
        sensor.number = number;
        sensor.label = QStringLiteral("%1").arg(number, 2, 10, QChar('0'));
        sensor.units = number % 2 == 1 ? QStringLiteral("мг/м3") : QStringLiteral("%НКПР");
        sensor.thresholds.threshold1 = number % 2 == 1 ? 20.0 : 10.0;
        sensors.push_back(sensor);
    }
    return sensors;
}

// Waits for the next drawn read and paints the chart as the screen would.
void DrawnAndPainted(TrendWindow& window, QSignalSpy& drawn, benchmark::State& state) {
    if (!QTest::qWaitFor([&] { return drawn.count() > 0; }, kWaitMs)) {
        state.SkipWithError("the chart was not drawn");
    }
    drawn.clear();
    window.ChartView()->viewport()->repaint();
}

// Opening: the window made, shown at 1280x800, read and painted.
void Open(benchmark::State& state, int64_t fromMs, int64_t toMs,
          const std::vector<unsigned>& numbers) {
    FakeClock clock(1000, toMs / 1000);
    for (auto _ : state) {
        TrendWindow window({File(), kAddress, QStringLiteral("Котельная"), Sensors(), clock});
        QSignalSpy drawn(&window, &TrendWindow::Drawn);
        window.resize(1280, 800);
        window.show();
        window.ShowSensors(numbers);
        window.ShowRange(fromMs, toMs);
        drawn.clear();
        DrawnAndPainted(window, drawn, state);
    }
}

void BM_OpenSevenDaysOfEightSensors(benchmark::State& state) {
    Open(state, kWeekEndMs - 7 * kDayMs, kWeekEndMs, {1, 2, 3, 4, 5, 6, 7, 8});
}
BENCHMARK(BM_OpenSevenDaysOfEightSensors)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenYearOfOneSensor(benchmark::State& state) {
    Open(state, kYearEndMs - 365 * kDayMs, kYearEndMs, {kYearSensor});
}
BENCHMARK(BM_OpenYearOfOneSensor)->Unit(benchmark::kMillisecond)->UseRealTime();

// A wheel step in and out in turn on the week of eight, each read again and painted.
void BM_RedrawAfterZoom(benchmark::State& state) {
    FakeClock clock(1000, kWeekEndMs / 1000);
    TrendWindow window({File(), kAddress, QStringLiteral("Котельная"), Sensors(), clock});
    QSignalSpy drawn(&window, &TrendWindow::Drawn);
    window.resize(1280, 800);
    window.show();
    window.ShowSensors({1, 2, 3, 4, 5, 6, 7, 8});
    window.ShowRange(kWeekEndMs - kDayMs, kWeekEndMs);
    DrawnAndPainted(window, drawn, state);
    const int64_t centre = kWeekEndMs - kDayMs / 2;
    bool in = true;
    for (auto _ : state) {
        window.ChartView()->ZoomAbout(
            centre, in ? TrendChartView::kWheelZoom : 1 / TrendChartView::kWheelZoom);
        window.Reread();  // at once rather than when the wheel rests
        DrawnAndPainted(window, drawn, state);
        in = !in;
    }
}
BENCHMARK(BM_RedrawAfterZoom)->Unit(benchmark::kMillisecond)->UseRealTime();

// TAVRIN_TREND_SHOT=path: instead of timing, the window at the screen's size with a day of
// the eight sensors and the cursor at midday, saved as a picture (for a look under Xvfb).
int Screenshot(const QString& path) {
    FakeClock clock(1000, kWeekEndMs / 1000);
    TrendWindow window({File(), kAddress, QStringLiteral("Котельная"), Sensors(), clock});
    QSignalSpy drawn(&window, &TrendWindow::Drawn);
    // No window manager under Xvfb maximises it: the screen's size by hand.
    window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        return 1;
    }
    QTest::qWait(300);
    window.ShowSensors({1, 2, 3, 4, 5, 6, 7, 8});
    window.ShowRange(kWeekEndMs - kDayMs, kWeekEndMs);
    if (!QTest::qWaitFor([&] { return drawn.count() > 0; }, kWaitMs)) {
        return 1;
    }
    TrendChartView& view = *window.ChartView();
    view.ShowCursorAt(QPoint(static_cast<int>(view.XOf(kWeekEndMs - kDayMs / 2)),
                             static_cast<int>(view.Chart()->plotArea().center().y())));
    QTest::qWait(200);
    return window.grab().save(path) ? 0 : 1;
}

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!std::filesystem::exists(tavrin::File()) ||
        qEnvironmentVariableIsSet("TAVRIN_REGENERATE")) {
        tavrin::Generate();
    }
    if (!qEnvironmentVariableIsEmpty("TAVRIN_TREND_SHOT")) {
        return tavrin::Screenshot(qEnvironmentVariable("TAVRIN_TREND_SHOT"));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
