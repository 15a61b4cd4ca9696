// The publisher against a real broker: mosquitto on a loopback port of the test's own,
// killed and started again, with TLS and passwords made here.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/clock.h"
#include "publish/broker_check.h"
#include "publish/mqtt_publisher.h"
#include "publish/publish_payloads.h"
#include "publish/station_client_id.h"
#include "support/mqtt_test_broker.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using test::FindProgram;
using test::TestSubscriber;
using Messages = std::vector<TestSubscriber::Message>;

// Goes into both the publisher's settings and topics_, so the topics the tests expect are the ones
// it uses.
constexpr const char* kPrefix = "plant/boiler";

// The retained flag tells two deliveries apart: a broker passes a message to a standing
// subscription with the flag clear, and hands its stored copy to a new subscription with the flag
// set.
bool Has(const Messages& messages, const std::string& topic, const std::string& payload,
         bool retained) {
    for (const TestSubscriber::Message& m : messages) {
        if (m.topic == topic && m.payload == payload && m.retained == retained) {
            return true;
        }
    }
    return false;
}

// Counts by topic alone, whatever the payload or the retained flag.
size_t Count(const Messages& messages, const std::string& topic) {
    return static_cast<size_t>(std::count_if(messages.begin(), messages.end(),
                                             [&](const auto& m) { return m.topic == topic; }));
}

// Everything but the value is fixed, the time included, so payloads made from two values differ
// through the value alone. Address 7 and number 1 match topics_.Sensor(7, 1) in the tests.
PublishedSensor Sensor(double value) {
    PublishedSensor s;
    s.address = 7;
    s.number = 1;
    s.name = "CH4-1";
    s.component = "CH4";
    s.value = value;
    s.units = "%НКПР";
    s.stateText = "активный";
    s.stateCode = SensorStateCode::kNormal;
    s.threshold1 = 10.0;
    s.time = 1700000000;
    return s;
}

// Holds the settings for a loopback broker and a record of the publisher's status reports. SetUp
// does not start the broker: each test does, because MqttTlsTest has to configure it first. lock_
// guards the record and changed_ announces each new entry.
class MqttIntegrationTest : public testing::Test {
protected:
    void SetUp() override {
        if (FindProgram("mosquitto").empty()) {
            GTEST_SKIP() << "the mosquitto broker is not installed (scripts/setup-deps "
                            "installs it)";
        }
        settings_.mqttHost = "127.0.0.1";
        settings_.mqttTopicPrefix = kPrefix;
        settings_.mqttKeepAlive = 5;
    }

    // The port is known only once the broker runs, so this comes before StartPublisher, which
    // passes settings_ on.
    bool StartBroker() {
        if (!broker_.Start()) {
            return false;
        }
        settings_.mqttPort = broker_.Port();
        return true;
    }

    // The callback captures this, so the publisher must not outlive the fixture; the tests keep it
    // in a local, which goes before the fixture's members do.
    std::unique_ptr<MqttPublisher> StartPublisher() {
        return std::make_unique<MqttPublisher>(settings_, "tavrin-test", SystemClock::Instance(),
                                               [this](const BrokerStatus& status) {
                                                   // Appending under the lock keeps a report from
                                                   // slipping in unnoticed between a waiter's check and
                                                   // its sleep.
                                                   std::lock_guard hold(lock_);
                                                   statuses_.push_back(status);
                                                   changed_.notify_all();
                                               });
    }

    // Waits for a status report (from the n-th on) that `matches`; 10 s at most.
    template <typename Matches>
    bool WaitForStatus(Matches matches, size_t from = 0) {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, 10s, [&] {
            // Scans the whole record from `from` on, not just the newest entry, so a state that
            // has already passed still counts. With the default 0, a report made before the call
            // satisfies the wait at once.
            for (size_t i = from; i < statuses_.size(); ++i) {
                if (matches(statuses_[i])) {
                    return true;
                }
            }
            return false;
        });
    }
    // Taken as a mark and passed to WaitForStatus as `from`, it makes that wait ignore everything
    // reported so far.
    size_t StatusCount() {
        std::lock_guard hold(lock_);
        return statuses_.size();
    }
    static bool IsConnected(const BrokerStatus& s) { return s.state == BrokerState::kConnected; }

    // Declared before broker_, which is built from its path; members are destroyed in reverse, so
    // the directory also outlives the broker.
    test::TempDir dir_;
    test::TestBroker broker_{dir_.Path()};
    MqttSettings settings_;
    PublishTopics topics_{kPrefix};
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<BrokerStatus> statuses_;
};

TEST_F(MqttIntegrationTest, RetainedTopicsArriveWithTheirPayloads) {
    ASSERT_TRUE(StartBroker()) << broker_.Log();
    TestSubscriber early;
    // Subscribed before the publisher exists, so this one sees each message live, the first
    // "online" included. The "/#" takes in every topic below the prefix.
    ASSERT_TRUE(early.Subscribe(broker_.Port(), std::string(kPrefix) + "/#"));
    auto publisher = StartPublisher();
    const std::string sensor = SensorPayload(Sensor(2.5));
    PublishedController controller;
    controller.address = 7;
    controller.title = "Котельная";
    controller.link = controller.ready = true;
    const std::string state = ControllerStatePayload(controller);
    const std::string alarms = AlarmListPayload({}, 1700000000);
    publisher->PublishRetained(topics_.Sensor(7, 1), SensorPayload(Sensor(1.0)));  // replaced
    publisher->PublishRetained(topics_.Sensor(7, 1), sensor);
    publisher->PublishRetained(topics_.ControllerState(7), state);
    publisher->PublishRetained(topics_.Alarms(), alarms);
    ASSERT_TRUE(early.WaitFor([&](const Messages& m) {
        return Has(m, topics_.Sensor(7, 1), sensor, false) &&
               Has(m, topics_.ControllerState(7), state, false) &&
               Has(m, topics_.Alarms(), alarms, false);
    })) << broker_.Log();
    // The exact list, not just a match: the publisher announced itself once and said nothing else
    // on the status topic.
    EXPECT_EQ(early.Payloads(topics_.Status()), std::vector<std::string>{"online"});

    // A subscriber that comes later gets them from the broker, retained.
    TestSubscriber late;
    ASSERT_TRUE(late.Subscribe(broker_.Port(), std::string(kPrefix) + "/#"));
    ASSERT_TRUE(late.WaitFor([&](const Messages& m) {
        return Has(m, topics_.Status(), "online", true) &&
               Has(m, topics_.Sensor(7, 1), sensor, true) &&
               Has(m, topics_.ControllerState(7), state, true) &&
               Has(m, topics_.Alarms(), alarms, true);
    })) << broker_.Log();
    // A broker stores one retained message per topic, so the reading of 1.0 is gone and only 2.5
    // reaches a late subscriber.
    EXPECT_EQ(late.Payloads(topics_.Sensor(7, 1)), std::vector<std::string>{sensor});

    const std::string event = OperationEventPayload({7, "Котельная", "Пуск", "выполнено", true, 1});
    // The retained messages have reached `late`, so its subscription stands and the event comes to
    // it live, with the flag clear.
    publisher->PublishEvent(topics_.Events(), event);
    EXPECT_TRUE(
        late.WaitFor([&](const Messages& m) { return Has(m, topics_.Events(), event, false); }));
}

// The broker dies: the publisher keeps the events and the latest values, tries again, and on
// the broker's return says online, republishes every retained topic (a broker without
// persistence has lost them) and delivers the outage's events in order.
TEST_F(MqttIntegrationTest, ABrokerKilledAndStartedAgainGetsEverythingBack) {
    ASSERT_TRUE(StartBroker()) << broker_.Log();
    auto publisher = StartPublisher();
    // Connected first, so that the kill below ends a live connection and is reported as kLost
    // rather than as a failed first try.
    ASSERT_TRUE(WaitForStatus(IsConnected));
    publisher->PublishRetained(topics_.Sensor(7, 1), SensorPayload(Sensor(1.0)));
    // Published once and never again by the test: if it shows up after the restart, the publisher
    // brought it back by itself.
    const std::string unchanged = AlarmListPayload({}, 1700000000);  // the same all along
    publisher->PublishRetained(topics_.Alarms(), unchanged);
    {
        // Seeing both topics arrive proves they got to the broker before it is killed. The block
        // ends this subscriber while the broker is still alive.
        TestSubscriber before;
        ASSERT_TRUE(before.Subscribe(broker_.Port(), std::string(kPrefix) + "/#"));
        ASSERT_TRUE(before.WaitFor([&](const Messages& m) {
            return Count(m, topics_.Sensor(7, 1)) > 0 && Count(m, topics_.Alarms()) > 0;
        }));
    }

    broker_.Kill();
    ASSERT_TRUE(WaitForStatus(
        [](const BrokerStatus& s) { return s.reason.outcome == BrokerOutcome::kLost; }));
    std::vector<std::string> events;
    // Each payload carries its number, so the 200 differ from one another and their order can be
    // compared later. No broker is there to take them, so the publisher has to hold them all.
    for (int i = 1; i <= 200; ++i) {
        events.push_back(
            OperationEventPayload({7, "Котельная", "Опрос", std::to_string(i), true, i}));
        publisher->PublishEvent(topics_.Events(), events.back());
    }
    const std::string latest = SensorPayload(Sensor(3.25));
    // Replaces the 1.0 published before the kill; only this value may be sent after the return.
    publisher->PublishRetained(topics_.Sensor(7, 1), latest);
    // A try has failed since: the next one is two seconds away, time for a subscriber to be
    // there first when the broker is back.
    const size_t since = StatusCount();
    // Counting from `since` demands a fresh failure. One recorded while the events were being
    // published would not tell how soon the next try comes.
    ASSERT_TRUE(WaitForStatus(
        [](const BrokerStatus& s) { return s.reason.outcome == BrokerOutcome::kNoBroker; }, since));

    ASSERT_TRUE(broker_.Start()) << broker_.Log();
    TestSubscriber after;
    ASSERT_TRUE(after.Subscribe(broker_.Port(), std::string(kPrefix) + "/#"));
    ASSERT_TRUE(after.WaitFor(
        [&](const Messages& m) { return Count(m, topics_.Events()) >= events.size(); }, 10s))
        << after.Payloads(topics_.Events()).size() << " events\n"
        << broker_.Log();
    // Comparing whole lists checks number, order and duplicates at once: 1 to 200, each once.
    EXPECT_EQ(after.Payloads(topics_.Events()), events);
    EXPECT_TRUE(after.WaitFor([&](const Messages& m) {
        // The flag is clear because `after` subscribed before the publisher was back: these are
        // new publications, not copies the broker had stored.
        return Has(m, topics_.Status(), "online", false) &&
               Has(m, topics_.Sensor(7, 1), latest, false) &&
               Has(m, topics_.Alarms(), unchanged, false);
    }));
    // One entry only: the 1.0 from before the outage must not be replayed ahead of 3.25.
    EXPECT_EQ(after.Payloads(topics_.Sensor(7, 1)), std::vector<std::string>{latest});
}

// A station that dies without a word is seen to die: the broker says its will.
TEST_F(MqttIntegrationTest, TheWillSaysOfflineWhenThePublisherIsKilled) {
    ASSERT_TRUE(StartBroker()) << broker_.Log();
    TestSubscriber watcher;
    ASSERT_TRUE(watcher.Subscribe(broker_.Port(), topics_.Status()));
    // The publisher runs in a process of its own, so it can be killed outright while the test
    // lives on.
    test::ChildProcess station;
    ASSERT_TRUE(station.Start({TAVRIN_MQTT_PUBLISH_HELPER, std::to_string(broker_.Port()), kPrefix},
                              dir_ / "station.log"));
    // A will is handed to the broker on connecting, so a kill before "online" could leave the
    // broker with nothing to say.
    ASSERT_TRUE(watcher.WaitFor([&](const Messages& m) {
        return Has(m, topics_.Status(), "online", false);
    })) << broker_.Log();
    station.Kill();
    // Looks at the last message, since "online" came before it. The kernel closes a killed
    // process's socket, so the broker learns of the death without waiting for a keep-alive to run
    // out.
    EXPECT_TRUE(watcher.WaitFor(
        [&](const Messages& m) { return !m.empty() && m.back().payload == "offline"; }, 5s))
        << broker_.Log();
}

// A clean stop says offline itself.
TEST_F(MqttIntegrationTest, AStopSaysOffline) {
    ASSERT_TRUE(StartBroker()) << broker_.Log();
    auto publisher = StartPublisher();
    ASSERT_TRUE(WaitForStatus(IsConnected));
    TestSubscriber watcher;
    // The watcher has to be subscribed before Stop, because the check below wants "offline"
    // delivered live, with the flag clear.
    ASSERT_TRUE(watcher.Subscribe(broker_.Port(), topics_.Status()));
    publisher->Stop();
    EXPECT_TRUE(watcher.WaitFor(
        [&](const Messages& m) { return Has(m, topics_.Status(), "offline", false); }));
}

// Two stations on one host, each in its own directory and both under the host's prefix: each
// connects under its own client id, so the broker never closes one for the other and both
// stay on line side by side.
TEST_F(MqttIntegrationTest, TwoStationsOnOneHostStayConnectedSideBySide) {
    ASSERT_TRUE(StartBroker()) << broker_.Log();
    // One record per station, both under the fixture's lock_. Declared before the publishers, it
    // outlives the callbacks that append to it.
    std::vector<BrokerStatus> reports[2];
    // Starts a publisher whose client id comes from its own directory, and files its reports in
    // `into`. Both share settings_, so the id is what the broker can tell them apart by.
    const auto start = [&](const char* directory, std::vector<BrokerStatus>& into) {
        std::filesystem::create_directories(dir_ / directory);
        return std::make_unique<MqttPublisher>(settings_, StationClientId(dir_ / directory),
                                               SystemClock::Instance(),
                                               [&](const BrokerStatus& status) {
                                                   std::lock_guard hold(lock_);
                                                   into.push_back(status);
                                                   changed_.notify_all();
                                               });
    };
    // Whether some report of either station matches, within `limit`.
    const auto reported = [&](auto matches, std::chrono::milliseconds limit) {
        // Returns true at the first match, so the full `limit` passes only when nothing matches.
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, limit, [&] {
            for (const std::vector<BrokerStatus>& station : reports) {
                if (std::any_of(station.begin(), station.end(), matches)) {
                    return true;
                }
            }
            return false;
        });
    };
    // Waits for one given station; `reported` would be content with either.
    const auto connected = [&](size_t station) {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, 10s, [&] {
            return std::any_of(reports[station].begin(), reports[station].end(), IsConnected);
        });
    };

    auto first = start("station-a", reports[0]);
    ASSERT_TRUE(connected(0)) << broker_.Log();
    // Started only once the first is connected: with equal ids, this is the moment the broker
    // would close the first one's connection.
    auto second = start("station-b", reports[1]);
    ASSERT_TRUE(connected(1)) << broker_.Log();
    TestSubscriber watcher;
    ASSERT_TRUE(watcher.Subscribe(broker_.Port(), topics_.Events()));
    // An event from each shows that both connections carry data, not just that both were reported
    // as up.
    first->PublishEvent(topics_.Events(), "from a");
    second->PublishEvent(topics_.Events(), "from b");
    EXPECT_TRUE(watcher.WaitFor([&](const Messages& m) {
        return Has(m, topics_.Events(), "from a", false) &&
               Has(m, topics_.Events(), "from b", false);
    })) << broker_.Log();
    // A broker takes a client id's connection over at once; a while without a loss shows
    // neither did.
    EXPECT_FALSE(reported(
        [](const BrokerStatus& s) {
            // Connecting is an ordinary step on the way up; every other state but connected counts
            // as a loss. The scan covers the whole record, so a loss before these two seconds is
            // caught too.
            return s.state != BrokerState::kConnecting && s.state != BrokerState::kConnected;
        },
        2s))
        << broker_.Log();
    // The record shows no loss; this asks both publishers for their state at the end as well.
    EXPECT_EQ(first->Status().state, BrokerState::kConnected);
    EXPECT_EQ(second->Status().state, BrokerState::kConnected);
}

// TLS with a certificate authority of the test's own, and a user with a password.
class MqttTlsTest : public MqttIntegrationTest {
protected:
    void SetUp() override {
        MqttIntegrationTest::SetUp();
        // A skip in the base SetUp returns from that function only, so without this check the
        // set-up here would go on without a broker installed.
        if (IsSkipped()) {
            return;
        }
        for (const char* program : {"openssl", "mosquitto_passwd"}) {
            if (FindProgram(program).empty()) {
                GTEST_SKIP() << program << " is not installed (scripts/setup-deps installs it)";
            }
        }
        ASSERT_TRUE(MakeCertificates());
        // The -c option creates the file and -b takes the password from the command line, so
        // nothing prompts for it.
        ASSERT_EQ(test::RunProgram({FindProgram("mosquitto_passwd"), "-b", "-c",
                                    (dir_ / "passwords").string(), "station", "s3cret"},
                                   dir_ / "tools.log"),
                  0);
        // Password file and certificates are given to the broker before it starts; the publisher's
        // side of the settings follows below.
        broker_.RequirePassword(dir_ / "passwords");
        broker_.UseTls({dir_ / "ca.crt", dir_ / "server.crt", dir_ / "server.key"});
        ASSERT_TRUE(StartBroker()) << broker_.Log();
        // A set that works: the tests below spoil one thing at a time, so a failure points to that
        // one thing.
        settings_.mqttTls = 1;
        settings_.mqttCaFile = (dir_ / "ca.crt").string();
        settings_.mqttUser = "station";
        settings_.mqttPassword = "s3cret";
    }

    bool OpenSsl(std::vector<std::string> arguments) {
        // Callers pass only the arguments; the program's full path goes in front. An exit status
        // of 0 counts as success.
        arguments.insert(arguments.begin(), FindProgram("openssl"));
        return test::RunProgram(arguments, dir_ / "tools.log") == 0;
    }
    // A CA, a server certificate it signs for 127.0.0.1, and a CA nobody trusts here.
    bool MakeCertificates() {
        const auto path = [&](const char* name) { return (dir_ / name).string(); };
        std::ofstream(dir_ / "server.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
        // The -nodes option leaves the private keys unencrypted, so openssl asks for no
        // passphrase.
        const std::vector<std::string> ecKey = {"-newkey", "ec", "-pkeyopt",
                                                "ec_paramgen_curve:prime256v1", "-nodes"};
        // Puts the key options between head and tail: {"req"} becomes "req -newkey ec ... -nodes
        // -keyout ...". With -x509 in the head the result is a self-signed certificate, without it
        // a signing request.
        const auto request = [&](std::vector<std::string> head, std::vector<std::string> tail) {
            head.insert(head.end(), ecKey.begin(), ecKey.end());
            head.insert(head.end(), tail.begin(), tail.end());
            return OpenSsl(head);
        };
        // The order matters: the signing step reads ca.crt, ca.key and server.csr from the steps
        // before it. The chain stops at the first failure.
        return request({"req", "-x509"}, {"-keyout", path("ca.key"), "-out", path("ca.crt"),
                                          "-days", "1", "-subj", "/CN=Tavrin test CA"}) &&
               request({"req"}, {"-keyout", path("server.key"), "-out", path("server.csr"), "-subj",
                                 "/CN=localhost"}) &&
               OpenSsl({"x509", "-req", "-in", path("server.csr"), "-CA", path("ca.crt"), "-CAkey",
                        path("ca.key"), "-CAcreateserial", "-out", path("server.crt"), "-days", "1",
                        "-extfile", path("server.ext")}) &&
               request({"req", "-x509"}, {"-keyout", path("other.key"), "-out", path("other.crt"),
                                          "-days", "1", "-subj", "/CN=Someone else"});
    }
};

TEST_F(MqttTlsTest, PublishesOverTlsWithAPassword) {
    auto publisher = StartPublisher();
    const std::string sensor = SensorPayload(Sensor(4.0));
    // The connection need not be up yet: a value given this early still has to reach the broker.
    publisher->PublishRetained(topics_.Sensor(7, 1), sensor);
    ASSERT_TRUE(WaitForStatus(IsConnected)) << broker_.Log();
    TestSubscriber subscriber;
    // The broker asks this of everyone, so the subscriber needs the user, the password and the CA
    // file too.
    ASSERT_TRUE(subscriber.Subscribe(broker_.Port(), std::string(kPrefix) + "/#",
                                     {"station", "s3cret", settings_.mqttCaFile}));
    EXPECT_TRUE(subscriber.WaitFor(
        [&](const Messages& m) { return Has(m, topics_.Sensor(7, 1), sensor, true); }));
}

TEST_F(MqttTlsTest, AWrongPasswordIsToldAsSuch) {
    // Changed before StartPublisher, which hands the settings over when the publisher is made.
    settings_.mqttPassword = "wrong";
    auto publisher = StartPublisher();
    ASSERT_TRUE(
        WaitForStatus([](const BrokerStatus& s) { return s.state == BrokerState::kDisconnected; }));
    // Held to the end of the test: `refused` points into statuses_, and another report could make
    // the vector move its elements.
    std::lock_guard hold(lock_);
    const BrokerStatus& refused = statuses_[1];
    EXPECT_EQ(refused.reason.outcome, BrokerOutcome::kRefused) << refused.reason.detail;
    EXPECT_EQ(BrokerResultText(refused.reason),
              "Брокер отказал: неверное имя пользователя или пароль");
}

// "Проверить" in the settings dialog: each way a try can end, in words.
TEST_F(MqttTlsTest, ACheckTellsHowTheTryEnded) {
    // Something that takes the connection and never answers it.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening is enough: the kernel completes the TCP connection by itself, and as nothing here
    // calls accept, the TLS handshake gets no answer.
    ASSERT_EQ(::listen(silent, 4), 0);
    // Bound with port 0, so the kernel chose one; this writes it into address.
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int silentPort = ntohs(address.sin_port);
    // A port where nothing listens: the silent one's neighbour is not reliably free, so use a
    // port that was free a moment ago.
    const int deadSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in dead{};
    dead.sin_family = AF_INET;
    dead.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(deadSocket, reinterpret_cast<sockaddr*>(&dead), sizeof dead), 0);
    ASSERT_EQ(::getsockname(deadSocket, reinterpret_cast<sockaddr*>(&dead), &length), 0);
    const int deadPort = ntohs(dead.sin_port);
    ::close(deadSocket);

    // One way for a try to end: `change` spoils working settings, `outcome` and `words` are what
    // the check must then give. A null `words` leaves the text uncompared.
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(MqttSettings&);
        int port;  // 0: the broker's
        BrokerOutcome outcome;
        const char* words;
    };
    const Case cases[] = {
        {"all right", [](MqttSettings&) {}, 0, BrokerOutcome::kConnected, "Соединение установлено"},
        {"wrong password", [](MqttSettings& s) { s.mqttPassword = "wrong"; }, 0,
         BrokerOutcome::kRefused, "Брокер отказал: неверное имя пользователя или пароль"},
        {"no user", [](MqttSettings& s) { s.mqttUser.clear(); }, 0, BrokerOutcome::kRefused,
         "Брокер отказал: неверное имя пользователя или пароль"},
        {"another CA",
         [](MqttSettings& s) {
             // The path ends in "ca.crt", six characters; cutting them leaves the directory, and
             // "other.crt" names the CA there that did not sign the server's certificate. The file
             // is readable, which sets this case apart from the missing one.
             s.mqttCaFile = s.mqttCaFile.substr(0, s.mqttCaFile.size() - 6) + "other.crt";
         },
         0, BrokerOutcome::kTlsUntrusted, "Сертификат TLS брокера не признан доверенным"},
        {"nothing there", [](MqttSettings&) {}, deadPort, BrokerOutcome::kNoBroker,
         "Брокер по этому адресу не найден"},
        {"silent", [](MqttSettings&) {}, silentPort, BrokerOutcome::kNoBroker,
         "Брокер по этому адресу не найден"},
        {"no host", [](MqttSettings& s) { s.mqttHost.clear(); }, 0, BrokerOutcome::kNoHost,
         "Адрес брокера не задан"},
        {"CA file missing", [](MqttSettings& s) { s.mqttCaFile += ".missing"; }, 0,
         BrokerOutcome::kCaFileUnreadable, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so one case's change does not carry over to the next.
        MqttSettings settings = settings_;
        c.change(settings);
        // A case's own port replaces the broker's; with 0 the settings keep pointing at the
        // running broker.
        if (c.port != 0) {
            settings.mqttPort = c.port;
        }
        // The silent port never answers, so that case ends only when the check itself gives up; it
        // must then report the same outcome as a port where nothing listens.
        const BrokerResult result = CheckBroker(settings, 1500);
        EXPECT_EQ(result.outcome, c.outcome) << c.what << ": " << result.detail;
        if (c.words != nullptr) {
            EXPECT_EQ(BrokerResultText(result), c.words) << c.what;
        }
    }
    ::close(silent);
}

}  // namespace
}  // namespace tavrin
