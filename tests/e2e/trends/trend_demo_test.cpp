// The demo plant's sensor 02 (CO-02 on controller 1, above its threshold 1 for 15 s of every
// 90 s) end to end: tavrin-sim serves the demo plant, tavrin-stationd polls it into a station
// directory of the test's own until an excursion has gone up and come back, ends on SIGTERM,
// and the trend window opens the station's history file over the run and saves the chart.
//
// TAVRIN_TREND_DEMO_PICTURE=path also copies the saved picture there (the README's picture
// comes from a run of this test).
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QImage>
#include <QLineSeries>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QValueAxis>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "history/trend_reader.h"
#include "model/text_forms.h"
#include "platform/station_paths.h"
#include "sim_scenario.h"
#include "station/station_texts.h"
#include "support/mqtt_test_broker.h"
#include "support/temp_dir.h"
#include "ui/trends/trend_chart.h"
#include "ui/trends/trend_chart_view.h"
#include "ui/trends/trend_sensors.h"
#include "ui/trends/trend_window.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::ReadFile;

constexpr uint8_t kAddress = 1;
constexpr unsigned kDemoSensor = 2;
// The simulator's first excursion of the sensor ends 90 s after it starts; the station needs
// a few seconds to connect and read the controller first.
constexpr auto kRunLimit = 180s;
constexpr auto kAfter = 15s;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Controller 1 of the demo plant as the station knows it once it has read the controller:
// its sensor table (labels, units, thresholds) is the simulator's.
ControllerSnapshot DemoController() {
    ControllerSnapshot controller;
    controller.address = kAddress;
    controller.listed = controller.everConnected = controller.imageReady = true;
    controller.data.sensors.fill(SimEmptySensorRecord());
    const SimScenarioResult plant = SimParseScenario(SimDefaultScenarioText());
    for (const SimControllerConfig& config : plant.scenario.controllers) {
        if (config.address == kAddress) {
            for (const SimSensorConfig& sensor : config.sensors) {
                controller.data.sensors[static_cast<size_t>(sensor.slot)] = sensor.record;
            }
        }
    }
    return controller;
}

// The reading's index after `from` that is above (or, with above false, below) the threshold.
std::optional<size_t> NextReading(const std::vector<TrendReading>& readings, size_t from,
                                  double threshold, bool above, TrendState state) {
    for (size_t i = from; i < readings.size(); ++i) {
        const TrendReading& r = readings[i];
        if (r.value && r.state == state && (above ? *r.value > threshold : *r.value < threshold)) {
            return i;
        }
    }
    return std::nullopt;
}

// Stored readings below threshold 1, then above it in the threshold-1 state, then below again
// in the normal state: one excursion up and back.
bool HasExcursion(const std::vector<TrendReading>& readings, double threshold) {
    const auto before = NextReading(readings, 0, threshold, false, TrendState::kNormal);
    const auto up = before
                        ? NextReading(readings, *before, threshold, true, TrendState::kThreshold1)
                        : std::nullopt;
    return up && NextReading(readings, *up, threshold, false, TrendState::kNormal).has_value();
}

// Pixels near a colour (the line is antialiased) within a rectangle of the picture.
int PixelsNear(const QImage& image, const QColor& colour, const QRect& area) {
    int count = 0;
    const QRect within = area.intersected(image.rect());
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int distance = std::abs(pixel.red() - colour.red()) +
                                 std::abs(pixel.green() - colour.green()) +
                                 std::abs(pixel.blue() - colour.blue());
            count += distance < 60 ? 1 : 0;
        }
    }
    return count;
}

class TrendDemoTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(station_);
        ASSERT_TRUE(sim_.Start({TAVRIN_SIM_PROGRAM, "--tcp", "127.0.0.1:0"}, simLog_));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return ReadFile(simLog_).find("ready\n") != std::string::npos; }, 10000))
            << ReadFile(simLog_);
        const std::string out = ReadFile(simLog_);
        const size_t port = out.find("tcp 127.0.0.1:");
        ASSERT_NE(port, std::string::npos) << out;
        // The station's settings as the desktop station writes them: controller 1 over TCP.
        std::ofstream(StationSettingsFileIn(station_))
            << "[ConnectionSettings]\nTcp=1\nCount=1\nId_0=1\nTitle_0=Демо-установка\n"
            << "Phrase_0=1234\nIp_0=2130706433\nPort_0=" << std::stoi(out.substr(port + 14))
            << "\n";
    }

    test::TempDir dir_;
    std::filesystem::path station_ = dir_ / "station";
    std::filesystem::path history_ = station_ / kStationHistoryFileName;
    std::filesystem::path simLog_ = dir_ / "sim.log";
    std::filesystem::path stationLog_ = dir_ / "stationd.log";
    ChildProcess sim_;
};

TEST_F(TrendDemoTest, TheDemoSensorsExcursionAboveThreshold1IsChartedAndSaved) {
    const std::vector<TrendSensor> sensors = TrendSensorsOf(DemoController());
    const auto demo = std::find_if(sensors.begin(), sensors.end(),
                                   [](const TrendSensor& s) { return s.number == kDemoSensor; });
    ASSERT_NE(demo, sensors.end());
    ASSERT_TRUE(demo->thresholds.threshold1.has_value());
    const double threshold1 = *demo->thresholds.threshold1;
    const SensorKey key{kAddress, static_cast<uint8_t>(kDemoSensor)};

    const int64_t startMs = NowMs();
    ChildProcess station;
    ASSERT_TRUE(
        station.Start({TAVRIN_STATIOND_PROGRAM, "--station-dir", station_.string()}, stationLog_));
    TrendReader reader(history_);
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2s);
        const auto readings = reader.StoredReadings(key, startMs, NowMs());
        seen = readings && HasExcursion(*readings, threshold1);
    }
    if (seen) {
        std::this_thread::sleep_for(kAfter);  // so the picture shows the line back down
    }
    ASSERT_TRUE(station.Signal(SIGTERM));
    ASSERT_EQ(station.WaitFor(10s), std::optional<int>(0)) << ReadFile(stationLog_);
    ASSERT_TRUE(sim_.Signal(SIGTERM));
    sim_.Wait();
    const int64_t endMs = NowMs();
    ASSERT_TRUE(seen) << "no excursion of sensor 02 up through threshold 1 and back within "
                      << kRunLimit.count() << " s\n"
                      << ReadFile(stationLog_);

    // The chart's own series: above threshold 1 in the excursion and below it around it.
    const auto series = reader.Series(key, startMs, endMs, TrendChartView::kUnlaidColumns);
    ASSERT_TRUE(series.has_value()) << reader.LastError().message;
    EXPECT_FALSE(series->fromMinutes);
    std::vector<double> values;
    for (const TrendPoint& point : series->points) {
        if (!point.IsGap()) {
            values.push_back(point.value);
        }
    }
    const auto firstAbove =
        std::find_if(values.begin(), values.end(), [&](double v) { return v > threshold1; });
    ASSERT_NE(firstAbove, values.end());
    EXPECT_TRUE(std::any_of(values.begin(), firstAbove, [&](double v) { return v < threshold1; }));
    EXPECT_TRUE(std::any_of(firstAbove, values.end(), [&](double v) { return v < threshold1; }));

    // The window over the run, as the operator opens it for the sensor.
    TrendWindow window({history_, kAddress, QStringLiteral("Демо-установка"), sensors});
    QSignalSpy drawn(&window, &TrendWindow::Drawn);
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.ShowSensors({kDemoSensor});
    window.ShowRange(startMs, endMs);
    drawn.clear();  // the read is delivered through the event loop: not drawn yet
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawn.count() > 0; }, 30000));

    TrendChart& chart = *window.Chart();
    ASSERT_EQ(chart.Sensors().size(), 1u);
    ASSERT_EQ(chart.Series().size(), 1u);
    EXPECT_EQ(chart.FromMs(), startMs);
    EXPECT_EQ(chart.ToMs(), endMs);
    EXPECT_EQ(chart.Series()[0],
              reader.Series(key, startMs, endMs, window.ChartView()->PlotColumns())->points);
    // Its thresholds as lines: threshold 1 among them, level across the chart.
    QLineSeries* threshold1Line = nullptr;
    std::optional<double> threshold2 = demo->thresholds.threshold2;
    for (QLineSeries* line : chart.ThresholdLines(0)) {
        ASSERT_GE(line->count(), 2);
        EXPECT_EQ(line->at(0).y(), line->at(line->count() - 1).y());
        threshold1Line = line->at(0).y() == threshold1 ? line : threshold1Line;
    }
    ASSERT_NE(threshold1Line, nullptr) << "no threshold 1 line";
    EXPECT_GE(chart.AxisOf(0)->max(), *std::max_element(values.begin(), values.end()));

    const std::filesystem::path picture = dir_ / "trend-demo-sensor.png";
    ASSERT_TRUE(window.SavePicture(QString::fromStdString(picture.string())));
    ASSERT_TRUE(std::filesystem::exists(picture));
    EXPECT_GT(std::filesystem::file_size(picture), 10000u);
    const QImage image(QString::fromStdString(picture.string()));
    ASSERT_FALSE(image.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            colours.insert(image.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 8);

    // In the picture the sensor's line goes above the threshold 1 line (below threshold 2's,
    // drawn dashed in the same colour) and stays below it elsewhere: pixels of its colour on
    // both sides within the plot.
    TrendChartView& view = *window.ChartView();
    auto yOf = [&](double value) {
        const QPointF at =
            chart.mapToPosition(QPointF(static_cast<double>(startMs), value), threshold1Line);
        return view.mapFromScene(chart.mapToScene(at)).y();
    };
    const int threshold1Y = yOf(threshold1);
    const QRect plot = view.mapFromScene(chart.mapToScene(chart.plotArea())).boundingRect();
    const int aboveTop = threshold2 ? std::max(plot.top(), yOf(*threshold2) + 3) : plot.top();
    const QColor colour = chart.Sensors()[0].colour;
    EXPECT_GT(
        PixelsNear(image, colour,
                   QRect(QPoint(plot.left(), aboveTop), QPoint(plot.right(), threshold1Y - 3))),
        10)
        << "the excursion is not drawn above the threshold line";
    EXPECT_GT(PixelsNear(
                  image, colour,
                  QRect(QPoint(plot.left(), threshold1Y + 3), QPoint(plot.right(), plot.bottom()))),
              10);

    const QString copy = qEnvironmentVariable("TAVRIN_TREND_DEMO_PICTURE");
    if (!copy.isEmpty()) {
        std::filesystem::copy_file(picture, copy.toStdString(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
