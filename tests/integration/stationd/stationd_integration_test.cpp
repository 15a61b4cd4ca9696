// tavrin-stationd as a gateway box runs it: the simulated plant over Modbus TCP, a mosquitto
// of the test's own, the station's settings in a station directory of its own; a subscriber
// sees the plant, and the station ends on SIGTERM saying "offline".
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "history/history_reader.h"
#include "platform/station_directory_lock.h"
#include "platform/station_paths.h"
#include "support/mqtt_test_broker.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::FindProgram;
using test::TestSubscriber;
using Messages = std::vector<TestSubscriber::Message>;

// Runs the station daemon against a simulated plant and a real broker, and checks what reaches
// subscribers, the log, the recordings and the journal. The fixture starts the simulator and the
// broker on ports found at run time; WriteSettings then joins them in the station's settings, so
// it must come after SetUp and before the station starts. Child output goes to log files, which
// the tests poll or print on failure. One test follows a full run to SIGTERM, and two check
// refusals to start.
constexpr const char* kPrefix = "plant/boiler-2";

// CH4-2 stands above its threshold 1 (0.5 % vol.) from the first reading.
constexpr const char* kPlant =
    R"(controller address=1 model=8 firmware=0x10004 password=1234 history=10
sensor slot=0 cas=74-82-8 name=CH4-1 base=0.2 noise=0
sensor slot=1 cas=74-82-8 name=CH4-2 base=0.7 noise=0
)";

// A file that cannot be opened reads as empty, so a log can be polled before its process has
// created it.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls `done` for 10 s at most.
template <typename Done>
bool WaitFor(Done done) {
    // The condition is tried before each sleep, so one that already holds costs no delay.
    for (int i = 0; i < 200; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// A file of the kind with rows in it.
bool HasRecording(const std::filesystem::path& dir, const std::string& prefix) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // The size check matters: a recording that was created but has nothing written yet does
        // not count. rfind with position 0 matches only at the start of the name.
        if (entry.path().filename().string().rfind(prefix, 0) == 0 && entry.file_size() > 0) {
            return true;
        }
    }
    return false;
}

// The latest message on a topic wins, as later values replace earlier ones. The pointer leads into
// `messages` and is valid only while that vector lives unchanged; null means nothing came on the
// topic.
const TestSubscriber::Message* Last(const Messages& messages, const std::string& topic) {
    const TestSubscriber::Message* last = nullptr;
    for (const TestSubscriber::Message& m : messages) {
        if (m.topic == topic) {
            last = &m;
        }
    }
    return last;
}

// Null counts as not containing the text, so the result of Last can be passed in unchecked.
bool Contains(const TestSubscriber::Message* m, const std::string& text) {
    return m != nullptr && m->payload.find(text) != std::string::npos;
}

class StationdIntegrationTest : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests can rely on a broker
        // being there.
        if (FindProgram("mosquitto").empty()) {
            GTEST_SKIP() << "the mosquitto broker is not installed (scripts/setup-deps "
                            "installs it)";
        }
        std::filesystem::create_directory(station_);
        // The temporary stream closes at the end of the statement, so the whole scenario is on
        // disk before the simulator reads it.
        std::ofstream(dir_ / "plant.txt") << kPlant;
        ASSERT_TRUE(sim_.Start({TAVRIN_SIM_PROGRAM, "--scenario", (dir_ / "plant.txt").string(),
                                "--tcp", "127.0.0.1:0"},
                               simLog_));
        // The simulator prints its port before "ready", so after this wait the port line is
        // complete in the log.
        ASSERT_TRUE(WaitFor([&] { return ReadFile(simLog_).find("ready\n") != std::string::npos; }))
            << ReadFile(simLog_);
        const std::string out = ReadFile(simLog_);
        const size_t port = out.find("tcp 127.0.0.1:");
        ASSERT_NE(port, std::string::npos) << out;
        simPort_ = std::stoi(out.substr(port + 14));
        ASSERT_TRUE(broker_.Start()) << broker_.Log();
    }

    // The station's settings as the desktop station writes them: one controller over TCP,
    // publishing to the test's broker.
    void WriteSettings() {
        // Ip_0 is the address as one number: 2130706433 is 0x7F000001, or 127.0.0.1. Phrase_0 must
        // match the password in kPlant. Measurements=1 turns recording on without naming a
        // directory, which the recording check relies on.
        std::ofstream(StationSettingsFileIn(station_))
            << "[ConnectionSettings]\nTcp=1\nCount=1\nId_0=1\nTitle_0=Котельная 2\n"
            << "Phrase_0=1234\nIp_0=2130706433\nPort_0=" << simPort_ << "\n"
            << "[MqttSettings]\nEnabled=1\nHost=127.0.0.1\nPort=" << broker_.Port() << "\n"
            << "TopicPrefix=" << kPrefix << "\nKeepAlive=5\n"
            << "[JournalingSettings]\nMeasurements=1\n";
    }

    std::string Topic(const std::string& rest) const { return std::string(kPrefix) + "/" + rest; }
    std::vector<std::string> Station() const {
        return {TAVRIN_STATIOND_PROGRAM, "--station-dir", station_.string()};
    }

    // dir_ comes first because the paths and the broker below are built from it; it is also
    // destroyed last, after the processes that use its files.
    test::TempDir dir_;
    std::filesystem::path station_ = dir_ / "station";
    std::filesystem::path simLog_ = dir_ / "sim.log";
    std::filesystem::path stationLog_ = dir_ / "stationd.log";
    ChildProcess sim_;
    int simPort_ = 0;
    test::TestBroker broker_{dir_.Path()};
};

TEST_F(StationdIntegrationTest, PublishesThePlantAndEndsWithinASecondOfSigterm) {
    WriteSettings();
    TestSubscriber live;
    // Subscribed before the station starts, so that no message of the run is missed, from the
    // first "online" to the last "offline".
    ASSERT_TRUE(live.Subscribe(broker_.Port(), Topic("#")));
    ChildProcess station;
    ASSERT_TRUE(station.Start(Station(), stationLog_));

    ASSERT_TRUE(live.WaitFor(
        [&](const Messages& m) {
            // Topics number sensors from 1 and the scenario numbers slots from 0, so slot 0 with
            // base 0.2 is sensor/1. Slot 1 stands at 0.7, above 0.5, and must bring both a state
            // code and an alarm text.
            return Contains(Last(m, Topic("status")), "online") &&
                   Contains(Last(m, Topic("1/sensor/1")), "\"value\":0.2") &&
                   Contains(Last(m, Topic("1/sensor/2")), "\"state_code\":\"threshold1\"") &&
                   Contains(Last(m, Topic("alarms")), "превышен порог 1");
        },
        30s))
        << ReadFile(stationLog_);
    // A copy of the messages, which keeps the pointers from Last valid while the subscriber goes
    // on receiving.
    const Messages seen = live.Messages();
    EXPECT_TRUE(Contains(Last(seen, Topic("1/sensor/1")), "\"units\":\"% об.\""));
    EXPECT_TRUE(Contains(Last(seen, Topic("1/sensor/1")), "\"state_code\":\"normal\""));
    EXPECT_TRUE(Contains(Last(seen, Topic("1/state")), "Котельная 2"));

    // What a subscriber that comes later is given at once: the broker's retained values.
    TestSubscriber late;
    ASSERT_TRUE(late.Subscribe(broker_.Port(), Topic("#")));
    // The retained flag tells stored values from live ones: the broker sets it on what it hands to
    // a new subscription.
    ASSERT_TRUE(late.WaitFor([&](const Messages& m) {
        const auto* status = Last(m, Topic("status"));
        const auto* sensor = Last(m, Topic("1/sensor/1"));
        return status != nullptr && status->retained && status->payload == "online" &&
               sensor != nullptr && sensor->retained && Contains(sensor, "\"value\":0.2");
    })) << ReadFile(stationLog_);

    // Recording with no directory in the settings goes into the station directory.
    EXPECT_TRUE(WaitFor([&] { return HasRecording(station_, "measurements-001-"); }))
        << "no measurements recorded in the station directory";

    ASSERT_TRUE(station.Signal(SIGTERM));
    // An empty optional would differ from 0 as well, so this checks both the time and the exit
    // code.
    EXPECT_EQ(station.WaitFor(1s), std::optional<int>(0))
        << "not ended within a second of SIGTERM\n"
        << ReadFile(stationLog_);
    // The message travels through the broker and may arrive after the process has ended, hence a
    // wait and not a single look.
    ASSERT_TRUE(live.WaitFor([&](const Messages& m) {
        const auto* status = Last(m, Topic("status"));
        return status != nullptr && status->payload == "offline";
    })) << "no offline";

    // The log tells the story a line at a time, and the station journal has its start and end.
    const std::string log = ReadFile(stationLog_);
    // Each text may stand anywhere in the log; their order is not checked.
    for (const char* line :
         {"tavrin-stationd: started: station directory ", "MQTT: брокер на связи",
          "connected: Котельная 2 (address 1)",
          "alarm: Контроллер 'Котельная 2', на датчике 02 'CH4-2' превышен порог 1",
          "stopping on SIGTERM", "MQTT: публикация остановлена", "tavrin-stationd: stopped"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    HistoryReader journal(station_ / "station-history.db");
    std::vector<std::string> texts;
    // Entries come newest first: the stop is expected at the front and the start at the back.
    for (const HistoryEntry& entry : journal.Page({}, std::nullopt, 100)) {
        texts.push_back(entry.text);
    }
    // front and back need a non-empty vector, so the test ends here if the entries are too few.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.back(), "станция запущена без окон (служба tavrin-stationd)");
    EXPECT_EQ(texts.front(),
              "станция закрыта сигналом завершения (выход из сеанса или остановка службы)");
}

// The other way round from the desktop's refusal: a station holding the directory (the
// desktop takes this very lock) keeps tavrin-stationd out, and it says why.
TEST_F(StationdIntegrationTest, RefusesADirectoryAnotherStationHolds) {
    WriteSettings();
    // The test process itself holds the lock, until this object goes out of scope at the end of
    // the test.
    StationDirectoryLock desktop;
    ASSERT_EQ(desktop.Take(station_), StationDirectoryLock::Result::kTaken);
    // Listens only to show that the refused station publishes nothing, not even a status.
    TestSubscriber live;
    ASSERT_TRUE(live.Subscribe(broker_.Port(), Topic("#")));

    ChildProcess station;
    ASSERT_TRUE(station.Start(Station(), stationLog_));
    EXPECT_EQ(station.WaitFor(5s), std::optional<int>(1)) << ReadFile(stationLog_);
    EXPECT_NE(ReadFile(stationLog_)
                  .find("not started: another station (a desktop station or "
                        "tavrin-stationd) works with " +
                        station_.string()),
              std::string::npos)
        << ReadFile(stationLog_);
    // No journal file may appear: the refusal has to come before the station writes its history
    // into a directory held by another.
    EXPECT_FALSE(std::filesystem::exists(station_ / "station-history.db"));
    EXPECT_FALSE(live.WaitFor([](const Messages& m) { return !m.empty(); }, 500ms));
}

TEST_F(StationdIntegrationTest, WithoutAConnectionToPollItSaysWhatIsMissing) {
    // WriteSettings is left out on purpose: the station directory exists but has no settings file,
    // and the message must name the path where it was looked for.
    EXPECT_EQ(test::RunProgram(Station(), stationLog_), 1);
    EXPECT_NE(ReadFile(stationLog_)
                  .find("not started: " + StationSettingsFileIn(station_).string() +
                        " names no complete connection to poll"),
              std::string::npos)
        << ReadFile(stationLog_);
}

}  // namespace
}  // namespace tavrin
