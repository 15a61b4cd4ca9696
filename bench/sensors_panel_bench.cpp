// What the sensors panel pays on a wall display: drawing a full 8 x 8 page into the
// 1920 x 1080 off-screen image (after every notification and page switch), and refreshing
// the state of 64 boxes from the Engine (after every poll cycle of a controller).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "ui/sensors/sensor_box_source.h"
#include "ui/sensors/sensors_panel_pages.h"
#include "ui/sensors/sensors_panel_renderer.h"

namespace tavrin {
namespace {

template <size_t N>
void SetField(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(N, std::strlen(text)));
}

// A controller with 64 named methane and nitrogen dioxide sensors, every fifth in alarm.
ControllerData PlantImage() {
    ControllerData data;
    data.ApplyModel(*FindModelProperties(kModel64));
    for (int i = 0; i < kMaxSensorSlots; ++i) {
        SensorRecord& r = data.sensors[static_cast<size_t>(i)];
        std::memset(&r, 0, sizeof r);
        std::memcpy(r.serial, "SN000001", 8);
        SetField(r.cas, i % 2 ? "74-82-8" : "10102-44-0");
        SetField(r.unitCode, i % 2 ? "percentV" : "mgm3");
        std::snprintf(r.name, sizeof r.name, "Д-%02d", i % 100);
        r.threshold2 = 10.0f;
        data.sensorStatus[static_cast<size_t>(i)] = i % 5 == 0 ? 0x14 : 0x04;
        data.sensorValue[static_cast<size_t>(i)] = 0.25f * static_cast<float>(i);
    }
    return data;
}

struct Plant {
    NullWindowPoster poster;
    Engine engine{poster};
    Settings settings;
    EngineSensorBoxSource source{engine, settings};

    Plant() {
        settings.connections = {{1, "", "", 0, 502}};
        settings.comPort = 999;  // no such port: the list is built, polling does not start
        engine.Start(settings);
        engine.Events().OnControllerImage(1, true, true, true, PlantImage());
    }
};

void BM_RenderFullPage(benchmark::State& state) {
    Plant plant;
    const Pages pages = BuildPages(plant.source, BuildPanelGeometry(1920, 1080, 7), true);
    QImage image(1920, 1080, QImage::Format_RGB32);
    SensorsPanelRenderer renderer({});
    renderer.Render(image, &pages[0], true);  // the painters fit their fonts once
    for (auto _ : state) {
        renderer.Render(image, &pages[0], true);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["boxes"] = static_cast<double>(pages[0].size());
}
BENCHMARK(BM_RenderFullPage)->Unit(benchmark::kMillisecond);

void BM_FirstRenderFittingFonts(benchmark::State& state) {
    Plant plant;
    const Pages pages = BuildPages(plant.source, BuildPanelGeometry(1920, 1080, 7), true);
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        SensorsPanelRenderer renderer({});
        renderer.Render(image, &pages[0], true);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FirstRenderFittingFonts)->Unit(benchmark::kMillisecond);

void BM_StateRefresh(benchmark::State& state) {
    Plant plant;
    Pages pages = BuildPages(plant.source, BuildPanelGeometry(1920, 1080, 7), true);
    for (auto _ : state) {
        RefreshControllerState(pages, plant.source, 1);
        benchmark::DoNotOptimize(pages[0][0].reading.constData());
    }
}
BENCHMARK(BM_StateRefresh)->Unit(benchmark::kMicrosecond);

void BM_BuildPages(benchmark::State& state) {
    Plant plant;
    const auto cells = BuildPanelGeometry(1920, 1080, 7);
    for (auto _ : state) {
        Pages pages = BuildPages(plant.source, cells, true);
        benchmark::DoNotOptimize(pages.data());
    }
}
BENCHMARK(BM_BuildPages)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
    // Fonts need a GUI application; no display is needed.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
