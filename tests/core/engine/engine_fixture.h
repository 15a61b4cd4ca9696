#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/notification_ids.h"
#include "sim_plant.h"
#include "sim_scenario.h"
#include "support/poll_stepper.h"
#include "support/recording_poster.h"
#include "support/stepped_engine.h"
#include "support/temp_dir.h"

namespace tavrin::test {

class EngineTest : public testing::Test {
protected:
    static constexpr WindowHandle kWindow = 7;

    void SetUp() override {
        poster.Create(kWindow);
        for (uint32_t id = NOTIFY_CONTROLLER_SEARCH; id <= NOTIFY_MEASUREMENT_JOURNAL; ++id) {
            engine.Notifications().RegisterWindow(kWindow, id);
        }
    }

    void LoadPlant(const std::string& text) {
        SimScenarioResult parsed = SimParseScenario(text);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        SimBuildPlant(plant, parsed.scenario);
    }

    // Starts the Engine on the given addresses (titles empty unless given).
    void Start(const std::vector<ControllerConnection>& connections, bool record = false) {
        settings.connections = connections;
        settings.comPort = 1;
        settings.recordingPath = dir.Path().string();
        settings.recordMeasurements = settings.recordJournals = record ? 1 : 0;
        settings.recordThresholdJournals = settings.recordMeasurementJournals = record ? 1 : 0;
        ASSERT_TRUE(engine.Start(settings));
    }

    void Tick() { stepper.Tick(); }
    void RunFor(uint32_t milliseconds) { stepper.RunFor(milliseconds); }
    bool RunUntil(const std::function<bool()>& condition, uint32_t milliseconds = 300000) {
        return stepper.RunUntil(condition, milliseconds);
    }

    // Notification ids posted since the last call.
    std::vector<RecordingPoster::Message> TakeMessages() {
        auto messages = poster.Messages();
        poster.ClearMessages();
        return messages;
    }
    std::vector<AlarmMessage> AlarmsOf(uint8_t address) const {
        std::vector<AlarmMessage> of;
        for (const AlarmMessage& alarm : engine.Alarms().GetAlarms()) {
            if (alarm.address == address) {
                of.push_back(alarm);
            }
        }
        return of;
    }

    TempDir dir;
    FakeClock clock{1000, 1700000000};
    SimPlant plant{clock};
    RecordingPoster poster;
    SteppedEngine engine{poster, clock, plant};
    PollStepper stepper{clock, plant, [this] { return engine.Poll().PollStep(); }};
    Settings settings;
};

}  // namespace tavrin::test
