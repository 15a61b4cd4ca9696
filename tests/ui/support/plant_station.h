// The station's model polling a simulated plant in-process, step by step on a fake clock,
// with its notifications delivered to real windows: the views' tests watch a plant change.
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "sim_plant.h"
#include "sim_scenario.h"
#include "support/poll_stepper.h"
#include "support/stepped_engine.h"
#include "support/temp_dir.h"
#include "ui/monitor_context.h"
#include "ui/platform/registry_poster.h"

namespace tavrin::test {

class PlantStation {
public:
    explicit PlantStation(const std::string& scenario) {
        SimScenarioResult parsed = SimParseScenario(scenario);
        if (!parsed.ok) {
            qFatal("scenario: %s", parsed.error.c_str());
        }
        SimBuildPlant(plant, parsed.scenario);
        PublishContext(&context);
    }
    ~PlantStation() {
        engine.Stop();
        PublishContext(nullptr);
    }
    PlantStation(const PlantStation&) = delete;
    PlantStation& operator=(const PlantStation&) = delete;

    // Polls the controllers of the plant over a simulated serial line.
    void Start() {
        Settings& settings = context.settings;
        settings.comPort = 1;
        settings.recordingPath = dir.Path().string();
        for (uint8_t address : plant.Addresses()) {
            settings.connections.push_back({address, "", "1234", 0, 0});
        }
        if (!engine.Start(settings)) {
            qFatal("the engine did not start");
        }
    }

    // One poll step, then the posted notifications are delivered.
    void Tick() {
        stepper.Tick();
        Deliver();
    }
    // Runs until the condition holds; false when the simulated time is up.
    bool RunUntil(const std::function<bool()>& condition, uint32_t milliseconds = 600000) {
        return stepper.RunUntil(
            [&] {
                Deliver();
                return condition();
            },
            milliseconds);
    }
    void RunFor(uint32_t milliseconds) {
        stepper.RunFor(milliseconds);
        Deliver();
    }
    static void Deliver() { QCoreApplication::sendPostedEvents(); }

    SimController& Controller(uint8_t address) { return *plant.Find(address); }

    TempDir dir;
    FakeClock clock{1000, 1765000000};
    SimPlant plant{clock};
    RegistryPoster poster;
    SteppedEngine* stepped = new SteppedEngine(poster, clock, plant, dir.Path());
    MonitorContext context{std::unique_ptr<Engine>(stepped)};
    Engine& engine = context.engine;
    PollStepper stepper{clock, plant, [this] { return stepped->Poll().PollStep(); }};
};

}  // namespace tavrin::test
