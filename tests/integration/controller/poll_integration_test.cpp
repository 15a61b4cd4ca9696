// The poll engine on its own threads against simulated controllers over loopback TCP and a
// pseudo-terminal line, in real time.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "controller/controller_registers.h"
#include "controller/controllers_poll_engine.h"
#include "sim_plant.h"
#include "sim_rtu_server.h"
#include "sim_scenario.h"
#include "sim_tcp_server.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// Small controllers of the 8-sensor model, so a full load takes few requests.
std::string Plant(std::initializer_list<int> addresses) {
    std::string text;
    for (int address : addresses) {
        text += "controller address=" + std::to_string(address) +
                " model=8 firmware=0x10004 password=1234 history=20\n"
                "sensor slot=0 cas=630-08-0 name=CO base=4 noise=0.5\n"
                "relay number=1 name=Fan\n";
    }
    return text;
}

// The line is a local simulator: no need to wait 300 ms between steps.
PollEngineOptions Fast() {
    PollEngineOptions options;
    options.stepPacingMs = 5;
    return options;
}

// Listens to a poll engine on its own thread; the test thread waits for what it heard.
class WatchedEvents : public PollEvents {
public:
    bool WaitReady(size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, timeout, [&] { return ready_.size() >= count; });
    }
    bool WaitCompleted(int operation, std::chrono::milliseconds timeout) {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, timeout, [&] { return completed_.count(operation) != 0; });
    }
    bool Succeeded(int operation) {
        std::lock_guard guard(mutex_);
        return completed_[operation];
    }
    // Waits until a poll refreshes the sensor table after `count` table events.
    bool WaitSensorTableEvents(int count, std::chrono::milliseconds timeout) {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, timeout, [&] { return sensorTableEvents_ >= count; });
    }
    // The controller's data as its last image event gave it.
    ControllerData Snapshot(uint8_t address) {
        std::lock_guard guard(mutex_);
        return images_[address];
    }
    bool WaitSearchEnd(std::chrono::milliseconds timeout) {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, timeout, [&] { return searchEnd_ >= 0; });
    }
    std::set<uint8_t> Ready() {
        std::lock_guard guard(mutex_);
        return ready_;
    }
    int SearchEnd() {
        std::lock_guard guard(mutex_);
        return searchEnd_;
    }
    int LastSearchPercent() {
        std::lock_guard guard(mutex_);
        return lastPercent_;
    }
    int LinkEvents() {
        std::lock_guard guard(mutex_);
        return linkEvents_;
    }

private:
    void OnControllerImage(uint8_t address, bool, bool, bool, const ControllerData& data) override {
        std::lock_guard guard(mutex_);
        images_[address] = data;
    }
    void OnOperationCompleted(uint8_t, int operation, bool success) override {
        std::lock_guard guard(mutex_);
        completed_[operation] = success;
        changed_.notify_all();
    }
    void OnSensorTableChanged(uint8_t) override {
        std::lock_guard guard(mutex_);
        ++sensorTableEvents_;
        changed_.notify_all();
    }
    void OnControllerNotAnswering(uint8_t) override {
        std::lock_guard guard(mutex_);
        ++linkEvents_;
    }
    void OnControllerLost(uint8_t) override {
        std::lock_guard guard(mutex_);
        ++linkEvents_;
    }
    void OnControllerReady(uint8_t address) override {
        std::lock_guard guard(mutex_);
        ready_.insert(address);
        changed_.notify_all();
    }
    void OnBusSearchProgress(bool finished, int percent) override {
        std::lock_guard guard(mutex_);
        if (finished) {
            searchEnd_ = percent;
            changed_.notify_all();
        } else {
            EXPECT_GE(percent, lastPercent_);
            lastPercent_ = percent;
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<uint8_t> ready_;
    std::map<int, bool> completed_;
    std::map<uint8_t, ControllerData> images_;
    int sensorTableEvents_ = 0;
    int searchEnd_ = -1;
    int lastPercent_ = 0;
    int linkEvents_ = 0;
};

SimScenario Parse(const std::string& text) {
    SimScenarioResult parsed = SimParseScenario(text);
    EXPECT_TRUE(parsed.ok) << parsed.error;
    return parsed.scenario;
}

TEST(PollIntegrationTest, ThreeControllersOverTcpBecomeReady) {
    SimPlant plant(SystemClock::Instance());
    SimBuildPlant(plant, Parse(Plant({4, 5, 6})));
    SimTcpServer server(plant);
    std::string error;
    ASSERT_TRUE(server.Start("127.0.0.1", 0, error)) << error;

    test::TempDir dir;
    WatchedEvents events;
    ControllersPollEngine engine(SystemClock::Instance(), events, dir.Path(), Fast());
    ConnectionSettings settings;
    settings.tcp = 1;
    for (uint8_t address : {4, 5, 6}) {
        settings.connections.push_back(
            {address, "", "", ntohl(inet_addr("127.0.0.1")), server.Port()});
    }
    ASSERT_TRUE(engine.StartPolling(settings));
    EXPECT_FALSE(engine.StartPolling(settings));     // already polling
    EXPECT_FALSE(engine.StartBusSearchTcp(1, 502));  // polling and searching exclude each other
    EXPECT_TRUE(events.WaitReady(3, 60s));
    EXPECT_EQ(events.Ready(), (std::set<uint8_t>{4, 5, 6}));

    auto start = std::chrono::steady_clock::now();
    engine.StopPolling();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(engine.IsPolling());
}

// Closing must not wait for a controller that answers a byte every few seconds, and the
// exchange it cut short says nothing about that controller.
TEST(PollIntegrationTest, StoppingCutsShortTheWaitForATricklingController) {
    SimPlant plant(SystemClock::Instance());
    SimBuildPlant(plant, Parse(Plant({4}) + "fault trickle ms=4000\n"));
    SimTcpServer server(plant);
    std::string error;
    ASSERT_TRUE(server.Start("127.0.0.1", 0, error)) << error;

    test::TempDir dir;
    WatchedEvents events;
    ControllersPollEngine engine(SystemClock::Instance(), events, dir.Path(), Fast());
    ConnectionSettings settings;
    settings.tcp = 1;
    settings.connections.push_back({4, "", "", ntohl(inet_addr("127.0.0.1")), server.Port()});
    ASSERT_TRUE(engine.StartPolling(settings));
    const auto started = std::chrono::steady_clock::now();
    while (server.AcceptedCount() == 0 && std::chrono::steady_clock::now() - started < 10s) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(server.AcceptedCount(), 1u);
    std::this_thread::sleep_for(200ms);  // the first answer byte is in; the rest trickles

    const auto start = std::chrono::steady_clock::now();
    engine.StopPolling();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(events.LinkEvents(), 0);
}

TEST(PollIntegrationTest, OperationsRunOnThePollThread) {
    SimPlant plant(SystemClock::Instance());
    SimBuildPlant(plant, Parse(Plant({4})));
    SimTcpServer server(plant);
    std::string error;
    ASSERT_TRUE(server.Start("127.0.0.1", 0, error)) << error;

    test::TempDir dir;
    WatchedEvents events;
    ControllersPollEngine engine(SystemClock::Instance(), events, dir.Path(), Fast());
    ConnectionSettings settings;
    settings.tcp = 1;
    settings.connections.push_back({4, "", "", ntohl(inet_addr("127.0.0.1")), server.Port()});
    ASSERT_TRUE(engine.StartPolling(settings));
    ASSERT_TRUE(events.WaitReady(1, 60s));
    const PasswordBytes password = ControllerModbusMaster::MakePasswordBytes("1234");

    ASSERT_TRUE(engine.RequestSetClock(4, 1900000000, password));
    ASSERT_TRUE(events.WaitCompleted(kOpSetClock, 30s));
    EXPECT_TRUE(events.Succeeded(kOpSetClock));
    {
        auto hold = plant.Lock();
        EXPECT_NEAR(static_cast<double>(plant.Find(4)->State().ControllerTime()), 1900000000.0,
                    5.0);
    }

    SensorRecord record = events.Snapshot(4).sensors[0];
    std::memcpy(record.name, "Boiler\0\0", 8);
    record.threshold1 = 12.5f;
    ASSERT_TRUE(engine.RequestWriteSensorRecord(4, 0, record, password));
    ASSERT_TRUE(events.WaitCompleted(kOpWriteSensorRecord, 30s));
    EXPECT_TRUE(events.Succeeded(kOpWriteSensorRecord));

    // The controller marks its sensor table changed; polling reads the record back.
    ASSERT_TRUE(events.WaitSensorTableEvents(2, 30s));
    ControllerData data = events.Snapshot(4);
    EXPECT_TRUE(data.sensorRead[0]);
    EXPECT_EQ(std::string(data.sensors[0].name, 6), "Boiler");
    EXPECT_EQ(data.sensors[0].threshold1, 12.5f);
    engine.StopPolling();
}

class RtuLineTest : public testing::Test {
protected:
    void SetUp() override {
        SimBuildPlant(plant, Parse(Plant({2, 9, 130})));
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
        ASSERT_TRUE(server.MakeLink((dir / "COM7").string(), error)) << error;
    }

    SimPlant plant{SystemClock::Instance()};
    SimRtuServer server{plant};
    test::TempDir dir;
};

TEST_F(RtuLineTest, TwoControllersOnOneLineBecomeReadyWhileASilentOneWaits) {
    WatchedEvents events;
    ControllersPollEngine engine(SystemClock::Instance(), events, dir.Path(), Fast());
    ConnectionSettings settings;
    settings.comPort = 7;
    settings.rate = 115200;
    settings.connections = {{2, "", "", 0, 502}, {9, "", "", 0, 502}, {77, "", "", 0, 502}};
    ASSERT_TRUE(engine.StartPolling(settings));
    EXPECT_TRUE(events.WaitReady(2, 60s));
    EXPECT_EQ(events.Ready(), (std::set<uint8_t>{2, 9}));

    // Stopping waits at most for the exchange in flight, even with a silent address polled.
    auto start = std::chrono::steady_clock::now();
    engine.StopPolling();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

// With a fake clock the master still reads the real line: an answer that comes only after
// several passes have looked at the line in vain is taken within the same attempt, and a
// silent unit costs its whole time in the clock's time: ten passes of 50 ms, each with up to
// the read time-out of the 9 bytes expected, then the pause after the attempt.
TEST_F(RtuLineTest, AFakeClockWaitsOnTheRealLine) {
    FakeClock clock;
    ModbusMaster master(clock, dir.Path());
    ASSERT_TRUE(master.OpenSerial(7, 115200, 0, 0));
    {
        auto lock = plant.Lock();  // the line's thread reads the faults
        plant.Find(9)->Faults().delayMs = 2 * FakeClock::kRealInputWaitMs;  // beyond one look
    }
    uint8_t bytes[4];
    uint32_t from = clock.TickCount();
    EXPECT_EQ(master.Transact(9, 4, reg::kSignature, 2, bytes, false), kModbusSuccess);
    EXPECT_GE(TicksSince(from, clock.TickCount()), 50u);   // at least one pass found nothing
    EXPECT_LT(TicksSince(from, clock.TickCount()), 500u);  // and no attempt was given up

    from = clock.TickCount();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(master.Transact(77, 4, reg::kSignature, 2, bytes, false), kModbusNoValidAnswer);
    // The read time-out runs on the real clock; what was left of it is what the fake one shows.
    EXPECT_GE(TicksSince(from, clock.TickCount()), 10 * 50u + 500u);
    EXPECT_LE(TicksSince(from, clock.TickCount()), 10 * (50u + 9u) + 500u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

TEST_F(RtuLineTest, BusSearchFindsExactlyTheControllersOnTheLine) {
    FakeClock masterClock;  // the master's waits cost little real time; the line is real
    WatchedEvents events;
    ControllersPollEngine engine(masterClock, events, dir.Path(), Fast());
    ASSERT_TRUE(engine.StartBusSearchSerial(7, 115200, 0, 2));
    EXPECT_FALSE(engine.StartBusSearchSerial(7, 115200, 0, 2));
    ASSERT_TRUE(events.WaitSearchEnd(120s));
    EXPECT_EQ(events.SearchEnd(), 100);
    EXPECT_EQ(events.LastSearchPercent(), 100);
    std::vector<uint8_t> found;
    engine.GetFoundControllers(found);
    EXPECT_EQ(found, (std::vector<uint8_t>{2, 9, 130}));
    engine.StopBusSearch();
    EXPECT_FALSE(engine.IsSearching());
}

}  // namespace
}  // namespace tavrin
