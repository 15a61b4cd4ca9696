// The station's model on an in-process line to a simulated plant, for the operation
// dialogs: the Engine is published to the windows, its poll steps are driven by the test on a
// fake clock, and every step delivers the notifications it posted to the dialogs.
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "sim_plant.h"
#include "sim_scenario.h"
#include "support/poll_stepper.h"
#include "support/stepped_engine.h"
#include "ui/monitor_context.h"
#include "ui/platform/registry_poster.h"

namespace tavrin::test {

struct SteppedStation {
    FakeClock clock{1000, 1700000000};
    SimPlant plant{clock};
    RegistryPoster poster;
    MonitorContext context{std::make_unique<SteppedEngine>(poster, clock, plant)};
    SteppedEngine& engine = static_cast<SteppedEngine&>(context.engine);
    PollStepper stepper{clock, plant, [this] {
                            engine.PollStep();
                            QCoreApplication::processEvents();
                        }};

    // The plant of `scenario`; the station reaches each of its controllers with
    // `password` held from the connection settings (empty: the operator is asked).
    SteppedStation(const std::string& scenario, const std::string& password) {
        const SimScenarioResult parsed = SimParseScenario(scenario);
        if (!parsed.ok) {
            qFatal("scenario: %s", parsed.error.c_str());
        }
        SimBuildPlant(plant, parsed.scenario);
        Settings& settings = context.settings;
        for (uint8_t address : plant.Addresses()) {
            settings.connections.push_back({address, "", password, 0, 502});
        }
        settings.comPort = 1;
        settings.recordMeasurements = settings.recordJournals = 0;
        settings.recordThresholdJournals = settings.recordMeasurementJournals = 0;
        PublishContext(&context);
        if (!engine.Start(settings)) {
            qFatal("the Engine did not start");
        }
    }
    ~SteppedStation() {
        engine.Stop();
        PublishContext(nullptr);
    }
    SteppedStation(const SteppedStation&) = delete;
    SteppedStation& operator=(const SteppedStation&) = delete;

    bool RunUntil(const std::function<bool()>& condition, uint32_t milliseconds = 120000) {
        return stepper.RunUntil(condition, milliseconds);
    }
    void RunFor(uint32_t milliseconds) { stepper.RunFor(milliseconds); }
    bool AllReady() {
        return RunUntil([this] {
            for (uint8_t address : plant.Addresses()) {
                if (!engine.IsControllerReady(address)) {
                    return false;
                }
            }
            return true;
        });
    }
    SimControllerState& Sim(uint8_t address) { return plant.Find(address)->State(); }
};

}  // namespace tavrin::test
