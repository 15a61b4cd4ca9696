// The Engine on its real poll thread against three simulated controllers over loopback TCP,
// while a window-side thread reads through the accessors as the windows do.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/engine.h"
#include "engine/notification_ids.h"
#include "sim_plant.h"
#include "sim_scenario.h"
#include "sim_tcp_server.h"
#include "support/recording_poster.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// The line is a local simulator: no need to wait 300 ms between steps.
PollEngineOptions Fast() {
    PollEngineOptions options;
    options.stepPacingMs = 5;
    return options;
}

// Passes when all three controllers become ready while the accessors are being read, a clock
// request is accepted, and stopping leaves polling off and the alarm list empty.
TEST(EngineIntegrationTest, WindowThreadReadsWhilePollingRuns) {
    SimPlant plant(SystemClock::Instance());
    SimScenarioResult parsed = SimParseScenario(SimDefaultScenarioText());
    ASSERT_TRUE(parsed.ok) << parsed.error;
    SimBuildPlant(plant, parsed.scenario);
    SimTcpServer server(plant);
    std::string error;
    ASSERT_TRUE(server.Start("127.0.0.1", 0, error)) << error;

    test::TempDir dir;
    test::RecordingPoster poster;
    poster.Create(1);
    Engine engine(poster, SystemClock::Instance(), {}, Fast());
    engine.Notifications().RegisterWindow(1, NOTIFY_CONTROLLER_STATE);
    engine.Notifications().RegisterWindow(1, NOTIFY_NEW_ALARM);

    Settings settings;
    settings.tcp = 1;
    settings.recordingPath = dir.Path().string();
    settings.recordMeasurements = settings.recordJournals = 1;
    for (uint8_t address : {1, 2, 3}) {
        settings.connections.push_back(
            {address, "", "1234", ntohl(inet_addr("127.0.0.1")), server.Port()});
    }
    ASSERT_TRUE(engine.Start(settings));

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    // Starts before the controllers are ready, so the accessors also run while their data is still
    // being loaded. The results are dropped: what counts is that the calls overlap with polling.
    // The lambda captures engine, done and reads by reference, so the thread must be joined before
    // any of them goes out of scope.
    std::thread window([&] {
        std::vector<ControllerJournalRecord> records;
        std::vector<uint32_t> numbers;
        while (!done) {
            for (uint8_t address : {1, 2, 3}) {
                SensorRecord record;
                uint8_t state;
                engine.Snapshot(address).GetSensorRecord(0, record);
                engine.Snapshot(address).GetSensorState(0, state);
                engine.GetEventJournal(address, records, numbers);
                engine.FormatSensorLabel(address, 0);
                engine.Snapshot(address).passwordRequired;
            }
            engine.Alarms().GetAlarms();
            engine.GetConnectingProgress();
            engine.GetJournalReadingProgress();
            ++reads;
            std::this_thread::sleep_for(1ms);
        }
    });

    const auto deadline = std::chrono::steady_clock::now() + 90s;
    // The loop ends on readiness or on the deadline without telling which, so the state of each
    // controller is checked again below.
    while (!(engine.Snapshot(1).IsControllerReady() && engine.Snapshot(2).IsControllerReady() &&
             engine.Snapshot(3).IsControllerReady()) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(engine.Snapshot(1).IsControllerReady());
    EXPECT_TRUE(engine.Snapshot(2).IsControllerReady());
    EXPECT_TRUE(engine.Snapshot(3).IsControllerReady());
    PasswordBytes password;
    ASSERT_TRUE(engine.GetPassword(2, password));
    EXPECT_TRUE(engine.Poll().RequestSetClock(2, 1800000000, password));
    // Only the acceptance of the clock request is checked, not its outcome. The pause keeps
    // polling and the reads overlapping for another second.
    std::this_thread::sleep_for(1s);

    // The reader is joined before Stop, so no accessor call from it overlaps with the shutdown.
    done = true;
    window.join();
    engine.Stop();
    // Shows that the reader kept making passes instead of being blocked by the polling.
    EXPECT_GT(reads.load(), 10);
    EXPECT_EQ(engine.Alarms().GetCount(), 0);  // Stop clears the alarms
    EXPECT_FALSE(engine.Poll().IsPolling());
}

}  // namespace
}  // namespace tavrin
