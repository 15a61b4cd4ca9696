/*
 * Common ground for the Engine tests: a fake clock, a simulated plant, a poster that records
 * notifications, and an Engine that runs only when stepped. A test calls LoadPlant, then Start,
 * then moves simulated time with Tick, RunFor or RunUntil, and looks at snapshots, messages,
 * alarms or recorded files. Two free functions help with the files, which go into a temporary
 * directory owned by the fixture.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

// Lines of a CSV file (CR LF ends); fails the test on a line without one.
inline std::vector<std::string> CsvLines(const std::filesystem::path& path) {
    std::string bytes = ReadFile(path);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        // For "a\r\nb\r\n" the ends are found at 1 and 4, and start moves 0, 3, 6. At 6 it equals
        // the size, so no empty last line is added.
        size_t end = bytes.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << path << " ends in half a line";
        if (end == std::string::npos) {
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The directory's files whose names start with the prefix, in name order (a connection's
// time stamp sorts its files after those of earlier connections).
inline std::vector<std::filesystem::path> FilesStartingWith(const std::filesystem::path& dir,
                                                            const std::string& prefix) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // With position 0, rfind matches only at the very start of the name, so "journal-001-"
        // does not pick up "tjournal-001-" files.
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            found.push_back(entry.path());
        }
    }
    // directory_iterator gives entries in no fixed order, and callers rely on the first file being
    // the oldest.
    std::sort(found.begin(), found.end());
    return found;
}

class EngineTest : public testing::Test {
protected:
    static constexpr WindowHandle kWindow = 7;

    void SetUp() override {
        poster.Create(kWindow);
        // Registers the whole id range, both ends included, so the ids between the two names must
        // stay contiguous.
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
        // `auto` makes a copy here, so the messages survive the clearing on the next line.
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

    // Members are built in this order and destroyed in reverse. The clock must come before the
    // plant, and both, with the poster, before the Engine that is given them; the stepper comes
    // after the Engine it drives.
    TempDir dir;
    FakeClock clock{1000, 1700000000};
    SimPlant plant{clock};
    RecordingPoster poster;
    SteppedEngine engine{poster, clock, plant};
    PollStepper stepper{clock, plant, [this] { return engine.Poll().PollStep(); }};
    Settings settings;
};

}  // namespace tavrin::test
