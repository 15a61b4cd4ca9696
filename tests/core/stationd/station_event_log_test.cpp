/*
 * Checks the text lines that StationEventLog passes to its sink as the station's state is reported
 * to it. Each test feeds a sequence of link, alarm, broker or start reports to one log and
 * compares the collected lines, in order, with the expected ones. The log remembers earlier
 * reports, so the order of calls within a test matters: the same report can give a line the first
 * time and none when repeated.
 */
#include "stationd/station_event_log.h"

#include <gtest/gtest.h>

#include "engine/alarm_message.h"

namespace tavrin {
namespace {

class StationEventLogTest : public testing::Test {
protected:
    // Hands over the lines gathered so far and leaves the list empty, so a second call returns
    // only what was logged in between.
    std::vector<std::string> Take() { return std::exchange(lines_, {}); }

    // Declared before log_, whose callback appends here: members are built in this order and
    // destroyed in reverse, so the list outlives the log.
    std::vector<std::string> lines_;
    StationEventLog log_{[this](const std::string& line) { lines_.push_back(line); }};
};

// Device 0 makes the alarm the controller's own; any other number makes it that sensor's.
AlarmMessage Alarm(int32_t type, uint8_t address, uint8_t device, std::string text) {
    return {type, address, device == 0 ? kAlarmKindController : kAlarmKindSensor, device,
            std::move(text)};
}

TEST_F(StationEventLogTest, AControllersFirstLinkIsConnectedThenLostAndBack) {
    // "connected" is for an address's first link only; a later return reads "link back". Address 4
    // has no title, so its line falls back to the number.
    log_.ControllerLink(3, "Котельная", true);
    log_.ControllerLink(4, "", true);
    log_.ControllerLink(3, "Котельная", false);
    log_.ControllerLink(3, "Котельная", true);
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "connected: Котельная (address 3)", "connected: controller 4",
                          "link lost: Котельная (address 3)", "link back: Котельная (address 3)"}));
}

TEST_F(StationEventLogTest, EachAlarmIsToldWhenItAppearsAndWhenItGoes) {
    const AlarmMessage lost = Alarm(kAlarmConnectionLost, 3, 0, "связь потеряна");
    const AlarmMessage threshold = Alarm(kAlarmThreshold1, 3, 2, "порог 1");
    const AlarmMessage threshold2 = Alarm(kAlarmThreshold2, 3, 2, "порог 2");
    log_.Alarms({threshold});
    log_.Alarms({threshold, lost});
    log_.Alarms({threshold, lost});  // no change: nothing to say
    // The sensor's alarm changes kind: the old one goes first.
    log_.Alarms({lost, threshold2});
    // An empty list ends both remaining alarms, told in the order of the previous list: lost, then
    // threshold2.
    log_.Alarms({});
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "alarm: порог 1", "alarm: связь потеряна", "alarm gone: порог 1",
                          "alarm: порог 2", "alarm gone: связь потеряна", "alarm gone: порог 2"}));
}

TEST_F(StationEventLogTest, TheBrokerIsToldOnChangeNotAtEveryTry) {
    const BrokerResult noBroker{BrokerOutcome::kNoBroker, "no answer"};
    log_.Broker({BrokerState::kConnecting, {}, 0, 0});
    log_.Broker({BrokerState::kDisconnected, noBroker, 1, 0});
    log_.Broker({BrokerState::kConnecting, {}, 0, 0});
    // Still no broker after another attempt: only the retry delay went from 1 to 2 s, so no line
    // is expected.
    log_.Broker({BrokerState::kDisconnected, noBroker, 2, 0});
    log_.Broker({BrokerState::kConnected, {BrokerOutcome::kConnected, {}}, 0, 0});
    // The state is unchanged but the last field rose from 0 to 12, which alone earns the overflow
    // line.
    log_.Broker({BrokerState::kConnected, {BrokerOutcome::kConnected, {}}, 0, 12});
    log_.Broker({BrokerState::kDisconnected, {BrokerOutcome::kLost, {}}, 1, 0});
    log_.Broker({BrokerState::kStopped, {}, 0, 3});
    EXPECT_EQ(Take(),
              (std::vector<std::string>{
                  "MQTT: нет связи с брокером (Брокер по этому адресу не найден), повтор через 1 с",
                  "MQTT: брокер на связи",
                  "MQTT: очередь событий переполнилась, не отправлено событий: 12",
                  "MQTT: нет связи с брокером (Связь с брокером потеряна), повтор через 1 с",
                  "MQTT: публикация остановлена, не доставлено событий: 3"}));
}

TEST_F(StationEventLogTest, TheStartSaysWhereAndWhatItPolls) {
    Settings tcp;
    tcp.tcp = 1;
    tcp.connections = {{1, "", "", 0x7F000001, 1502}, {2, "", "", 0x0A000005, 502}};
    tcp.filePath = "/srv/b/TavrinMonitorSettings.ini";
    tcp.mqttEnabled = 1;
    tcp.mqttHost = "broker.plant";
    tcp.mqttPort = 8883;
    tcp.mqttTls = 1;
    tcp.mqttTopicPrefix = "plant/b";
    log_.Started("/srv/b", tcp);
    Settings rtu;
    // COM numbers count from 1 and ttyS devices from 0, so port 2 is shown as /dev/ttyS1.
    rtu.comPort = 2;
    rtu.rate = 19200;
    rtu.connections = {{5, "", "", 0, 502}, {6, "", "", 0, 502}};
    rtu.filePath = "/srv/c/TavrinMonitorSettings.ini";
    log_.Started("/srv/c", rtu);
    EXPECT_EQ(Take(),
              (std::vector<std::string>{
                  "started: station directory /srv/b, settings /srv/b/TavrinMonitorSettings.ini, "
                  "Modbus TCP, controllers 1 (127.0.0.1:1502), 2 (10.0.0.5:502)",
                  "publishing to broker.plant:8883 (TLS) under plant/b",
                  "started: station directory /srv/c, settings /srv/c/TavrinMonitorSettings.ini, "
                  "Modbus RTU on COM2 (/dev/ttyS1), 19200 baud, controllers 5, 6"}));
}

// Publishing asked for with a value no broker takes: the log says it is off and why, in the
// status line's words, instead of where it publishes.
TEST_F(StationEventLogTest, TheStartSaysWhyPublishingIsOff) {
    Settings settings;
    settings.tcp = 1;
    settings.connections = {{1, "", "", 0x7F000001, 502}};
    settings.filePath = "/srv/b/TavrinMonitorSettings.ini";
    settings.mqttEnabled = 1;
    settings.mqttHost = "broker.plant";
    settings.mqttTopicPrefix = "plant/#";
    log_.Started("/srv/b", settings);
    const std::vector<std::string> lines = Take();
    // Stops the test here if a line is missing, since lines[1] would then be read out of range.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Публикация отключена: недопустимый префикс темы 'plant/#'");
}

}  // namespace
}  // namespace tavrin
