/*
 * Pins down the exact topics and payloads the station publishes, since subscribers depend on the
 * field names, their order and the code texts. Small builders supply a sensor, a controller and an
 * alarm that share one fixed time; a test copies one, changes the fields it cares about and
 * compares the resulting JSON. Other tests cover how status bits become state codes, and how the
 * same sensor and controller are announced to Home Assistant, where units and device classes have
 * to be translated into ones it accepts.
 */
#include "publish/publish_payloads.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "model/controller_model.h"

namespace tavrin {
namespace {

constexpr int64_t kTime = 1700000000;  // 2023-11-14T22:13:20Z

// A sensor over its first threshold with every optional value present. The flag for a lower first
// threshold is left at its default, which the payload shows as false.
PublishedSensor Methane() {
    PublishedSensor s;
    s.address = 7;
    s.number = 3;
    s.name = "CH4-1";
    s.component = "CH4";
    s.cas = "74-82-8";
    s.value = 12.3f;
    s.units = "%НКПР";
    s.stateText = "превышен порог 1";
    s.stateCode = SensorStateCode::kThreshold1;
    s.threshold1 = 10.0f;
    s.threshold2 = 20.0f;
    s.time = kTime;
    return s;
}

// The quotes in the title are deliberate: each payload that carries it also has to escape them.
PublishedController Boiler() {
    PublishedController c;
    c.address = 7;
    c.title = "Котельная \"Юг\"";
    c.model = "8 датчиков";
    c.firmware = "v2.1 build 77";
    c.link = true;
    c.ready = true;
    c.measurementRunning = true;
    // The controller's clock runs three hours ahead of kTime, so it reads 01:13:20 on the next
    // day. Its payload text has no Z, unlike the station's own times, which are UTC.
    c.clock = kTime + 3 * 3600;
    c.time = kTime;
    return c;
}

// Filled by position, ending with the time the alarm began, one minute before kTime (22:12:20).
// The fields for an unknown state and for a clearance stay unset, so by default neither shows in a
// payload.
PublishedAlarm Threshold() {
    return {AlarmCode::kThreshold1,
            7,
            "Котельная",
            AlarmSubject::kSensor,
            3,
            "Котельная: 03 'CH4-1' превышен порог 1",
            kTime - 60};
}

TEST(PublishPayloadsTest, SensorPayload) {
    // The CAS number set in the fixture does not appear here; it matters only to the Home
    // Assistant discovery. The float thresholds print without a fraction, so 10.0f becomes 10.
    EXPECT_EQ(SensorPayload(Methane()),
              R"({"address":7,"number":3,"name":"CH4-1","component":"CH4","value":12.3,)"
              R"("units":"%НКПР","state":"превышен порог 1","state_code":"threshold1",)"
              R"("threshold1":10,"threshold1_lower":false,"threshold2":20,)"
              R"("time":"2023-11-14T22:13:20Z"})");

    // No valid reading, no thresholds: nulls, never a made-up number.
    PublishedSensor silent = Methane();
    silent.value.reset();
    silent.threshold1.reset();
    silent.threshold2.reset();
    // The code is changed without the state text, so the state_code check below shows that the
    // code is written from its own field and not worked out from the words.
    silent.stateCode = SensorStateCode::kNotAnswering;
    const std::string json = SensorPayload(silent);
    EXPECT_NE(json.find(R"("value":null,)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("threshold1":null,"threshold1_lower":false,"threshold2":null,)"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("state_code":"not_answering")"), std::string::npos) << json;
}

TEST(PublishPayloadsTest, ControllerStatePayload) {
    EXPECT_EQ(ControllerStatePayload(Boiler()),
              R"({"address":7,"title":"Котельная \"Юг\"","model":"8 датчиков",)"
              R"("firmware":"v2.1 build 77","link":true,)"
              R"("ready":true,"measurement":true,"clock":"2023-11-15T01:13:20",)"
              R"("time":"2023-11-14T22:13:20Z"})");
    PublishedController lost = Boiler();
    // A lost controller keeps its title, model and firmware in the payload. Only the three flags
    // turn false and the clock becomes null, so the set of keys stays the same for subscribers.
    lost.link = lost.ready = lost.measurementRunning = false;
    lost.clock.reset();
    EXPECT_EQ(ControllerStatePayload(lost),
              R"({"address":7,"title":"Котельная \"Юг\"","model":"8 датчиков",)"
              R"("firmware":"v2.1 build 77","link":false,)"
              R"("ready":false,"measurement":false,"clock":null,"time":"2023-11-14T22:13:20Z"})");
}

TEST(PublishPayloadsTest, RelayPayload) {
    // The relay is given by position: address, number, built-in flag, name, state text, state code
    // and time. The text and the code are separate fields, one for people and one for rules.
    EXPECT_EQ(RelayPayload({7, 12, false, "Вент", "включено", RelayStateCode::kOn, kTime}),
              R"({"address":7,"number":12,"built_in":false,"name":"Вент","state":"включено",)"
              R"("state_code":"on","time":"2023-11-14T22:13:20Z"})");
}

TEST(PublishPayloadsTest, AlarmListAndEvents) {
    // A controller's own alarm has no device behind it, so the device number is 0 and the subject
    // says controller.
    PublishedAlarm link{
        AlarmCode::kConnectionLost, 9,        "Насосная", AlarmSubject::kController, 0,
        "Насосная: связь потеряна", kTime - 5};
    // Alarms keep the order they are passed in. Each has its own start, 22:12:20 for the one 60
    // seconds old and 22:13:15 for the one 5 seconds old, while the closing time belongs to the
    // whole list.
    EXPECT_EQ(AlarmListPayload({Threshold(), link}, kTime),
              R"({"count":2,"alarms":[)"
              R"({"type":"threshold1","address":7,"controller":"Котельная","subject":"sensor",)"
              R"("device":3,"text":"Котельная: 03 'CH4-1' превышен порог 1",)"
              R"("since":"2023-11-14T22:12:20Z","state":"active"},)"
              R"({"type":"connection_lost","address":9,"controller":"Насосная",)"
              R"("subject":"controller","device":0,"text":"Насосная: связь потеряна",)"
              R"("since":"2023-11-14T22:13:15Z","state":"active"}],)"
              R"("time":"2023-11-14T22:13:20Z"})");
    // With no alarms the payload is still a full object with a zero count and an empty array, so a
    // reader needs no special case.
    EXPECT_EQ(AlarmListPayload({}, kTime),
              R"({"count":0,"alarms":[],"time":"2023-11-14T22:13:20Z"})");

    // The flag chooses the action: false is cleared, true is raised. In the event, since is when
    // the alarm began and time is when the event happened, so a cleared alarm also tells how long
    // it lasted.
    EXPECT_EQ(AlarmEventPayload(Threshold(), false, kTime),
              R"({"event":"alarm","action":"cleared","type":"threshold1","address":7,)"
              R"("controller":"Котельная","subject":"sensor","device":3,)"
              R"("text":"Котельная: 03 'CH4-1' превышен порог 1",)"
              R"("since":"2023-11-14T22:12:20Z","time":"2023-11-14T22:13:20Z"})");
    EXPECT_NE(AlarmEventPayload(Threshold(), true, kTime).find(R"("action":"raised")"),
              std::string::npos);

    // Out of sight: unknown since then in the list; found gone: cleared with how.
    PublishedAlarm unseen = Threshold();
    // Setting this one field does two things in the list: the state changes from active to
    // unknown, and unknown_since is added with 22:13:10, ten seconds before kTime. The original
    // start is kept.
    unseen.unknownSince = kTime - 10;
    EXPECT_EQ(AlarmListPayload({unseen}, kTime),
              R"({"count":1,"alarms":[)"
              R"({"type":"threshold1","address":7,"controller":"Котельная","subject":"sensor",)"
              R"("device":3,"text":"Котельная: 03 'CH4-1' превышен порог 1",)"
              R"("since":"2023-11-14T22:12:20Z","state":"unknown",)"
              R"("unknown_since":"2023-11-14T22:13:10Z"}],"time":"2023-11-14T22:13:20Z"})");
    PublishedAlarm foundGone = Threshold();
    // The clearance text is copied into the event between since and time. The earlier cleared
    // event, which had none, carries no such key rather than a null.
    foundGone.clearance = "after_link_loss";
    EXPECT_EQ(AlarmEventPayload(foundGone, false, kTime),
              R"({"event":"alarm","action":"cleared","type":"threshold1","address":7,)"
              R"("controller":"Котельная","subject":"sensor","device":3,)"
              R"("text":"Котельная: 03 'CH4-1' превышен порог 1",)"
              R"("since":"2023-11-14T22:12:20Z","clearance":"after_link_loss",)"
              R"("time":"2023-11-14T22:13:20Z"})");

    // The two times bound the gap: from is 30 seconds before kTime, and to is kTime itself.
    EXPECT_EQ(LostEventsPayload(42, kTime - 30, kTime),
              R"({"event":"lost","count":42,"from":"2023-11-14T22:12:50Z",)"
              R"("to":"2023-11-14T22:13:20Z"})");
    // The status payload is a bare word, not JSON, unlike the other payloads here.
    EXPECT_EQ(StationStatusPayload(true), "online");
    EXPECT_EQ(StationStatusPayload(false), "offline");
}

// An operation is told when it is sent and when it ends; only the end has an outcome.
TEST(PublishPayloadsTest, OperationEventsTellTheStartAndTheOutcome) {
    PublishedOperation started{7, "Котельная", "Останов измерения", "", false, kTime - 2};
    // The initialiser above stops at the time, and ended is set by name because it defaults to
    // true: the next operation never sets it and is still reported as ended. With ended false,
    // neither outcome nor ok is written.
    started.ended = false;
    started.user = "operator";
    PublishedOperation done{7, "Котельная", "Останов измерения", "выполнено", true, kTime};
    done.user = "operator";
    // A copy of the finished operation, so the user has to be cleared explicitly for the last case
    // to lack that field.
    PublishedOperation refused = done;
    refused.operation = "Смена сетевого пароля";
    refused.outcome = "неверный пароль";
    refused.succeeded = false;
    refused.user.clear();  // no desktop user known: no field
    const struct {
        PublishedOperation operation;
        const char* json;
    } cases[] = {
        {started,
         R"({"event":"operation","action":"started","address":7,"controller":"Котельная",)"
         R"("operation":"Останов измерения","user":"operator","time":"2023-11-14T22:13:18Z"})"},
        {done, R"({"event":"operation","action":"ended","address":7,"controller":"Котельная",)"
               R"("operation":"Останов измерения","outcome":"выполнено","ok":true,)"
               R"("user":"operator","time":"2023-11-14T22:13:20Z"})"},
        {refused, R"({"event":"operation","action":"ended","address":7,"controller":"Котельная",)"
                  R"("operation":"Смена сетевого пароля","outcome":"неверный пароль","ok":false,)"
                  R"("time":"2023-11-14T22:13:20Z"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OperationEventPayload(c.operation), c.json);
    }
}

// Names come from controllers: whatever bytes they hold, the payload stays valid JSON.
TEST(PublishPayloadsTest, NamesFromControllersCannotBreakThePayload) {
    PublishedSensor s = Methane();
    // The length 7 counts A, the quote, the brace, the backslash, the newline, the NUL and the
    // byte FF. Without it the name would end at the NUL, and the invalid byte after it would never
    // be tested.
    s.name = std::string("A\"}\\\n\0\xFF", 7);
    const std::string json = SensorPayload(s);
    // The expected text comes in three pieces because a raw string does not process escapes: the
    // middle piece is an ordinary literal so that EF BF BD become the three UTF-8 bytes of U+FFFD,
    // the replacement for FF.
    EXPECT_NE(json.find(R"("name":"A\"}\\\n\u0000)"
                        "\xEF\xBF\xBD"
                        R"(",)"),
              std::string::npos)
        << json;
}

TEST(PublishPayloadsTest, SensorStateCodesFollowTheStateTextRules) {
    struct Case {
        uint8_t status;
        bool passive;
        bool compact;
        SensorStateCode code;
    };
    // Several bits can be set at once, so the rows fix which one wins: not answering beats
    // threshold 2, threshold 2 beats threshold 1, and faulty beats the short circuit bit. A
    // passive sensor hides a threshold but not a fault. Two bits have a double meaning that the
    // compact flag settles: short circuit or overflow when it is true, new sensor or new serial
    // when it is false.
    const Case cases[] = {
        {kSensorReadingValid, false, true, SensorStateCode::kNormal},
        {kSensorThreshold1 | kSensorReadingValid, false, true, SensorStateCode::kThreshold1},
        {kSensorThreshold1 | kSensorThreshold2, false, true, SensorStateCode::kThreshold2},
        {kSensorThreshold2 | kSensorNotAnswering, false, true, SensorStateCode::kNotAnswering},
        {kSensorFaulty | kSensorShortOrNewSensor, false, true, SensorStateCode::kFaulty},
        {kSensorShortOrNewSensor, false, true, SensorStateCode::kShortCircuit},
        {kSensorShortOrNewSensor, false, false, SensorStateCode::kNewSensor},
        {kSensorOverflowOrNewSerial, false, true, SensorStateCode::kOverflow},
        {kSensorOverflowOrNewSerial, false, false, SensorStateCode::kNewSerial},
        {kSensorThreshold1, true, false, SensorStateCode::kPassive},
        {kSensorFaulty, true, false, SensorStateCode::kFaulty},
    };
    for (const Case& c : cases) {
        // The status is cast because a uint8_t would be printed as a character in the failure
        // message.
        EXPECT_EQ(SensorStateCodeOf(c.status, c.passive, c.compact), c.code)
            << int(c.status) << " " << c.passive << c.compact;
    }
}

TEST(PublishPayloadsTest, RelayStateCodes) {
    // The switched-on bit counts only together with the state-known bit; alone it gives kUnknown.
    // Not answering outranks faulty, and faulty outranks a known on state.
    const std::pair<uint8_t, RelayStateCode> cases[] = {
        {kRelayStateKnown | kRelaySwitchedOn, RelayStateCode::kOn},
        {kRelayStateKnown, RelayStateCode::kOff},
        {kRelaySwitchedOn, RelayStateCode::kUnknown},
        {kRelayNotAnswering | kRelayFaulty | kRelayStateKnown, RelayStateCode::kNotAnswering},
        {kRelayFaulty | kRelayStateKnown | kRelaySwitchedOn, RelayStateCode::kFaulty},
    };
    for (const auto& [status, code] : cases) {
        EXPECT_EQ(RelayStateCodeOf(status), code) << int(status);
    }
}

// Every code has its own text: a dashboard rule keyed on one can never match another.
TEST(PublishPayloadsTest, CodeTextsAreDistinct) {
    // A set drops duplicates, so two codes with the same text would make it smaller than the
    // number of codes. The loop needs the enumerators to run from 0 without gaps and kNoLink to be
    // the last; a code added after it would not be visited, and one added before it changes the
    // expected size.
    std::set<std::string> sensor;
    for (int i = 0; i <= static_cast<int>(SensorStateCode::kNoLink); ++i) {
        sensor.insert(CodeText(static_cast<SensorStateCode>(i)));
    }
    EXPECT_EQ(sensor.size(), 12u);
    std::set<std::string> alarm;
    // The same check, with kShortCircuit as the last alarm code.
    for (int i = 0; i <= static_cast<int>(AlarmCode::kShortCircuit); ++i) {
        alarm.insert(CodeText(static_cast<AlarmCode>(i)));
    }
    EXPECT_EQ(alarm.size(), 9u);
    std::set<std::string> relay;
    // The same check for relays, ending at their own kNoLink.
    for (int i = 0; i <= static_cast<int>(RelayStateCode::kNoLink); ++i) {
        relay.insert(CodeText(static_cast<RelayStateCode>(i)));
    }
    EXPECT_EQ(relay.size(), 6u);
}

TEST(PublishPayloadsTest, TopicsUnderThePrefix) {
    const PublishTopics topics("tavrin/gw-1");
    EXPECT_EQ(topics.Status(), "tavrin/gw-1/status");
    EXPECT_EQ(topics.ControllerState(7), "tavrin/gw-1/7/state");
    EXPECT_EQ(topics.Sensor(7, 65), "tavrin/gw-1/7/sensor/65");
    EXPECT_EQ(topics.Relay(7, 12, false), "tavrin/gw-1/7/relay/12");
    // A built-in relay gets an i and two digits, so built-in relay 3 and ordinary relay 3 do not
    // share a topic.
    EXPECT_EQ(topics.Relay(7, 3, true), "tavrin/gw-1/7/relay/i03");
    EXPECT_EQ(topics.Alarms(), "tavrin/gw-1/alarms");
    EXPECT_EQ(topics.Events(), "tavrin/gw-1/events");
    // The node id becomes a single level of the discovery topic, so the slash in the prefix has to
    // be replaced; here it turns into an underscore while the hyphen stays.
    EXPECT_EQ(topics.NodeId(), "tavrin_gw-1");
    // Two Cyrillic prefixes of one length stay two nodes.
    const std::string boiler = PublishTopics("завод/котельная").NodeId();
    // Both names after the slash have nine characters. Replacing each Cyrillic letter with the
    // same filler would leave almost nothing to tell them apart, so the id has to depend on the
    // letters themselves.
    const std::string pumps = PublishTopics("завод/насосная1").NodeId();
    EXPECT_NE(boiler, pumps);
    // Finding no character outside this set means the id is made only of small Latin letters,
    // digits, underscores and hyphens.
    EXPECT_EQ(boiler.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-"), std::string::npos)
        << boiler;
}

TEST(PublishPayloadsTest, HomeAssistantDiscoveryOfASensor) {
    const PublishTopics topics("tavrin/gw-1");
    const std::vector<DiscoveryMessage> messages =
        HomeAssistantSensorDiscovery(topics, Boiler(), Methane());
    // One sensor is announced as two entities: first its reading, then its state in words. The
    // checks below rely on that order.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].topic, "homeassistant/sensor/tavrin_gw-1/7_3/config");
    // Both messages end with the same device block, whose identifier joins the node id and the
    // controller's address; this is how Home Assistant groups the entities under one device. The
    // two closing braces end the block and the whole message.
    const std::string device =
        R"("device":{"identifiers":["tavrin_gw-1_7"],"name":"Котельная \"Юг\"",)"
        R"("manufacturer":"Tavrin","model":"8 датчиков","sw_version":"v2.1 build 77"}})";
    // The unit is sent as %LEL, not as the station's own %НКПР. Both entities subscribe to the one
    // sensor topic, and the template picks out the field each of them shows.
    EXPECT_EQ(messages[0].payload,
              R"({"name":"CH4-1","unique_id":"tavrin_gw-1_7_3",)"
              R"("state_topic":"tavrin/gw-1/7/sensor/3","value_template":"{{ value_json.value }}",)"
              R"("json_attributes_topic":"tavrin/gw-1/7/sensor/3","unit_of_measurement":"%LEL",)"
              R"("state_class":"measurement","availability_topic":"tavrin/gw-1/status",)" +
                  device);
    EXPECT_EQ(messages[1].topic, "homeassistant/sensor/tavrin_gw-1/7_3_state/config");
    // The state entity is text, so it has no unit and no state class. Its unique_id ends in _state
    // to keep it apart from the reading's.
    EXPECT_EQ(messages[1].payload,
              R"({"name":"CH4-1 — состояние","unique_id":"tavrin_gw-1_7_3_state",)"
              R"("state_topic":"tavrin/gw-1/7/sensor/3","value_template":"{{ value_json.state }}",)"
              R"("availability_topic":"tavrin/gw-1/status",)" +
                  device);

    // Without units there is no unit to declare; without a name the number names it.
    PublishedSensor bare = Methane();
    bare.units.clear();
    bare.name.clear();
    const std::string json = HomeAssistantSensorDiscovery(topics, Boiler(), bare)[0].payload;
    // The key itself must be missing, not merely empty.
    EXPECT_EQ(json.find("unit_of_measurement"), std::string::npos) << json;
    EXPECT_TRUE(json.starts_with(R"({"name":"Датчик 3",)")) << json;

    // A controller not read yet has no model or firmware to tell.
    PublishedController unknown = Boiler();
    unknown.model.clear();
    unknown.firmware.clear();
    const std::string bareDevice =
        HomeAssistantSensorDiscovery(topics, unknown, Methane())[0].payload;
    // Ending right after the manufacturer shows that model and sw_version are left out altogether,
    // not sent as empty strings.
    EXPECT_TRUE(bareDevice.ends_with(R"("manufacturer":"Tavrin"}})")) << bareDevice;
}

// The text value of `key` in a flat JSON object; none when the key is not there.
std::optional<std::string> TextField(const std::string& json, const std::string& key) {
    // The pattern includes the opening quote of the value, so a key holding null, a number or an
    // object counts as absent. The first match is taken, nested objects included.
    const std::string start = "\"" + key + "\":\"";
    const size_t at = json.find(start);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const size_t from = at + start.size();
    // The value runs up to the next quote, so this suits only texts without escaped quotes. For a
    // value of ppm, the quote is found three characters after from, and those three are returned.
    return json.substr(from, json.find('"', from) - from);
}

// Home Assistant knows units in its own writing, and a device class only with the units its
// documentation gives the class: with another, it drops the sensor's discovery altogether.
TEST(PublishPayloadsTest, HomeAssistantGetsUnitsAndDeviceClassesItKnows) {
    struct Case {
        const char* units;  // as the station shows them
        const char* cas;
        std::optional<std::string> unit;
        std::optional<std::string> deviceClass;
    };
    // The unit and the CAS number together choose the class: ppm gives carbon_monoxide for
    // 630-08-0 and carbon_dioxide for 124-38-9, but a percentage of the latter gives none.
    // Milliamperes give current even with the CAS of carbon monoxide, since they measure the
    // signal and not the gas.
    const Case cases[] = {
        // Carbon monoxide's class takes ppm; mg/m³ only in the newest Home Assistant.
        {"мг/м3", "630-08-0", "mg/m³", std::nullopt},
        {"ppm", "630-08-0", "ppm", "carbon_monoxide"},
        {"млн-1", "630-08-0", "ppm", "carbon_monoxide"},
        {"ppm", "124-38-9", "ppm", "carbon_dioxide"},
        {"% об.", "124-38-9", "%", std::nullopt},
        {"% об.", "7782-44-7", "%", std::nullopt},  // oxygen: no class
        {"%НКПР", "86290-81-5", "%LEL", std::nullopt},
        // Their classes take µg/m³ only.
        {"мг/м3", "10102-44-0", "mg/m³", std::nullopt},  // nitrogen dioxide
        {"мг/м3", "10102-43-9", "mg/m³", std::nullopt},  // nitrogen monoxide
        {"мг/м3", "10028-15-6", "mg/m³", std::nullopt},  // ozone
        {"мг/м3", "7446-09-5", "mg/m³", std::nullopt},   // sulphur dioxide
        {"ppm", "7783-06-4", "ppm", std::nullopt},       // hydrogen sulphide: no class
        {"г/м3", "64-17-5", "g/m³", std::nullopt},
        {"мА", "630-08-0", "mA", "current"},
        {"%SumMPC", "MPC", "%SumMPC", std::nullopt},
        // A unit the station does not know stays as the controller wrote it.
        {"mg/l", "", "mg/l", std::nullopt},
        {"", "630-08-0", std::nullopt, std::nullopt},
    };
    const PublishTopics topics("tavrin/gw-1");
    for (const Case& c : cases) {
        // Only the units and the CAS number vary; the rest stays as in the fixture, so a
        // difference in the result comes from those two.
        PublishedSensor sensor = Methane();
        sensor.units = c.units;
        sensor.cas = c.cas;
        const std::vector<DiscoveryMessage> messages =
            HomeAssistantSensorDiscovery(topics, Boiler(), sensor);
        const std::string& reading = messages[0].payload;
        EXPECT_EQ(TextField(reading, "unit_of_measurement"), c.unit) << c.units << " " << c.cas;
        EXPECT_EQ(TextField(reading, "device_class"), c.deviceClass) << c.units << " " << c.cas;
        // The reading keeps its state class in every row, including the one with no unit.
        EXPECT_EQ(TextField(reading, "state_class"), "measurement") << c.units << " " << c.cas;
        // The state text is no measurement.
        EXPECT_EQ(TextField(messages[1].payload, "device_class"), std::nullopt);
        EXPECT_EQ(TextField(messages[1].payload, "unit_of_measurement"), std::nullopt);
    }
}

}  // namespace
}  // namespace tavrin
