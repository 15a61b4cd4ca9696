/*
 * Runs the engine against a simulated controller with a recording publisher attached, and checks
 * which topics and JSON payloads come out. The tests go through loading, steady refreshes, a
 * threshold crossing and its end, and a lost link, on simulated time. Taking the recorded messages
 * also empties the recorder, so tests take once to discard the load and again to see only what
 * followed. The last test drives the alarm publishing directly, with times it chooses itself.
 */
#include "engine/plant_publishing.h"

#include "engine_fixture.h"
#include "publish/json_text.h"
#include "support/recording_publisher.h"

namespace tavrin::test {
namespace {

// Noise 0 holds every reading at 4, so nothing is published because of a changed value unless a
// test changes it. Slot 63 carries sensor number 65, which tells slots and numbers apart in the
// topics.
const char* kPlant = R"(
controller address=1 model=64 firmware=0x10003 password=1234 history=30
sensor slot=0  cas=630-08-0  name=CO-1  base=4 noise=0
sensor slot=1  cas=630-08-0  name=CO-2  base=4 noise=0
sensor slot=63 cas=630-08-0  name=CO-65 base=4 noise=0
relay number=1 name=Fan
)";

using Messages = std::vector<RecordingPublisher::Message>;

// rfind with position 0 can match only at the start of the text, which makes it a prefix test.
// Repeated topics are kept, so comparing the result also checks how often each was published.
std::vector<std::string> TopicsOf(const Messages& messages, const std::string& start) {
    std::vector<std::string> topics;
    for (const auto& m : messages) {
        if (m.topic.rfind(start, 0) == 0) {
            topics.push_back(m.topic);
        }
    }
    return topics;
}

// Returns the newest message on the topic, or null if there is none. The pointer leads into the
// given vector, so the caller must keep that vector alive while using it.
const RecordingPublisher::Message* Last(const Messages& messages, const std::string& topic) {
    const RecordingPublisher::Message* last = nullptr;
    for (const auto& m : messages) {
        if (m.topic == topic) {
            last = &m;
        }
    }
    return last;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class PlantPublishingTest : public EngineTest {
protected:
    // The publisher is attached before the start, so messages sent during the initial load are
    // recorded too. The helper returns once the controller at address 1 is ready.
    void StartPlant(bool homeAssistant = false) {
        LoadPlant(kPlant);
        engine.AttachPublisher(publisher, homeAssistant);
        Start({{1, "Котельная", "", 0, 502}});
        ASSERT_TRUE(RunUntil([&] { return engine.Snapshot(1).IsControllerReady(); }));
    }

    RecordingPublisher publisher;
};

TEST_F(PlantPublishingTest, ARefreshPublishesEachSensorOnceAndRepeatsItAfterAMinute) {
    StartPlant();
    RunFor(6000);  // a refresh after the load
    const Messages first = publisher.Take();
    const std::vector<std::string> sensors = {"plant/1/sensor/1", "plant/1/sensor/2",
                                              "plant/1/sensor/65"};
    // The exact list proves that each sensor came once, in slot order, even though a refresh
    // followed the load.
    EXPECT_EQ(TopicsOf(first, "plant/1/sensor/"), sensors);
    for (const auto& m : first) {
        EXPECT_TRUE(m.retained) << m.topic;
    }
    ASSERT_NE(Last(first, "plant/1/state"), nullptr);
    EXPECT_TRUE(Contains(Last(first, "plant/1/state")->payload, R"("link":true,"ready":true)"));
    ASSERT_NE(Last(first, "plant/1/relay/1"), nullptr);
    EXPECT_TRUE(Contains(Last(first, "plant/1/relay/1")->payload, R"("name":"Fan")"));

    // Nothing changes: several refreshes publish nothing new within the minute.
    RunFor(40000);
    EXPECT_TRUE(publisher.Take().empty());

    // Past the minute each sensor comes again, once.
    RunFor(25000);
    EXPECT_EQ(TopicsOf(publisher.Take(), "plant/1/sensor/"), sensors);
}

TEST_F(PlantPublishingTest, ASensorsPayloadCarriesItsReadingUnitsStateAndThresholds) {
    // The times before and after the load enclose the moment at which the sensor was published,
    // which the test cannot know exactly.
    const int64_t startedAt = clock.Now();
    StartPlant();
    const int64_t readyAt = clock.Now();
    const Messages messages = publisher.Take();
    const RecordingPublisher::Message* sensor = Last(messages, "plant/1/sensor/1");
    ASSERT_NE(sensor, nullptr);
    const SensorRecord& record = plant.Find(1)->State().sensors[0].record;
    // Fixes the order of the fields as well as their values. The thresholds come from the
    // simulated record and go through JsonNumber, so they are written the same way as in the
    // payload.
    const std::string fields =
        std::string(R"({"address":1,"number":1,"name":"CO-1","component":"CO","value":4,)") +
        R"("units":"мг/м3","state":"активный","state_code":"normal","threshold1":)" +
        JsonNumber(record.threshold1) + R"(,"threshold1_lower":false,"threshold2":)" +
        JsonNumber(record.threshold2) + R"(,"time":")";
    ASSERT_EQ(sensor->payload.substr(0, fields.size()), fields);
    // The time of the refresh that published it, somewhere in the load.
    bool timeFound = false;
    // Tries each second of the load. The whole payload must match, so nothing may follow the time
    // except the closing quote and brace.
    for (int64_t t = startedAt; t <= readyAt && !timeFound; ++t) {
        timeFound = sensor->payload == fields + JsonUtcTime(t) + "\"}";
    }
    EXPECT_TRUE(timeFound) << sensor->payload;
}

// The controller's model is its model, its firmware text its firmware, in the state and in
// Home Assistant's device; a sensor is announced in units Home Assistant knows.
TEST_F(PlantPublishingTest, TheModelAndFirmwareAreToldApartAndHomeAssistantGetsItsUnits) {
    StartPlant(true);
    const Messages messages = publisher.Take();
    const RecordingPublisher::Message* state = Last(messages, "plant/1/state");
    ASSERT_NE(state, nullptr);
    // The plant's model=64 and firmware=0x10003 must appear as these two texts, each under its own
    // key.
    EXPECT_TRUE(Contains(state->payload, R"("model":"64 датчика","firmware":"1.02",)"))
        << state->payload;

    const RecordingPublisher::Message* discovery =
        Last(messages, "homeassistant/sensor/plant/1_1/config");
    ASSERT_NE(discovery, nullptr);
    // The same sensor is published with the unit мг/м3 in its own topic, but announced here in the
    // spelling Home Assistant uses.
    EXPECT_TRUE(Contains(discovery->payload, R"("unit_of_measurement":"mg/m³",)"))
        << discovery->payload;
    // Carbon monoxide in mg/m³: not a pair Home Assistant's class takes everywhere.
    EXPECT_FALSE(Contains(discovery->payload, "device_class")) << discovery->payload;
    EXPECT_TRUE(Contains(discovery->payload, R"("model":"64 датчика","sw_version":"1.02"})"))
        << discovery->payload;
}

TEST_F(PlantPublishingTest, AThresholdCrossingPublishesTheSensorTheAlarmListAndAnEvent) {
    StartPlant();
    RunFor(6000);
    publisher.Take();

    SimControllerState& sim = plant.Find(1)->State();
    SimSensorScript script = sim.sensors[63].script;
    // Halfway between the thresholds is above the first and below the second: 20 and 100 would
    // give 60. Only threshold 1 is crossed.
    script.base = (sim.sensors[63].record.threshold1 + sim.sensors[63].record.threshold2) / 2;
    plant.Find(1)->SetSensorScript(63, script);
    ASSERT_TRUE(RunUntil([&] { return AlarmsOf(1).size() == 1; }, 30000));
    // Taken as soon as the alarm exists, before the extra 6 s, so the list must show when the
    // alarm came and not when it was last sent.
    const int64_t came = clock.Now();
    RunFor(6000);
    const Messages messages = publisher.Take();

    // At most 6, 30 and 6 s pass since the load, less than the minute, so sensors 1 and 2 are not
    // due for a repeat.
    EXPECT_EQ(TopicsOf(messages, "plant/1/sensor/"), std::vector<std::string>{"plant/1/sensor/65"})
        << "only the sensor that changed";
    EXPECT_TRUE(
        Contains(Last(messages, "plant/1/sensor/65")->payload, R"("state_code":"threshold1")"));

    const RecordingPublisher::Message* event = Last(messages, "plant/events");
    ASSERT_NE(event, nullptr);
    // An event happens once and is not retained, while the alarm list below is, so a client that
    // subscribes later gets the current alarms but no old event.
    EXPECT_FALSE(event->retained);
    EXPECT_TRUE(Contains(event->payload, R"("event":"alarm","action":"raised")")) << event->payload;
    EXPECT_TRUE(Contains(event->payload, R"("type":"threshold1")")) << event->payload;

    const RecordingPublisher::Message* list = Last(messages, "plant/alarms");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->retained);
    EXPECT_TRUE(Contains(list->payload, R"("count":1)")) << list->payload;
    EXPECT_TRUE(Contains(list->payload, R"("controller":"Котельная")")) << list->payload;
    // The device is given by its number, 65, not by slot 63.
    EXPECT_TRUE(Contains(list->payload, R"("device":65)")) << list->payload;
    EXPECT_TRUE(Contains(list->payload, "\"since\":\"" + JsonUtcTime(came) + "\""))
        << list->payload;

    // The sensor back below: the alarm goes, once.
    script.base = 4;
    plant.Find(1)->SetSensorScript(63, script);
    ASSERT_TRUE(RunUntil([&] { return AlarmsOf(1).empty(); }, 30000));
    RunFor(6000);
    const Messages after = publisher.Take();
    EXPECT_EQ(TopicsOf(after, "plant/events").size(), 1u);
    EXPECT_TRUE(Contains(Last(after, "plant/events")->payload, R"("action":"cleared")"));
    // An empty list is still published, because the retained one would otherwise go on showing the
    // alarm.
    EXPECT_TRUE(Contains(Last(after, "plant/alarms")->payload, R"("count":0)"));
}

TEST_F(PlantPublishingTest, ALostLinkPublishesTheStateAndTheSensorsWithoutLink) {
    StartPlant();
    RunFor(6000);
    publisher.Take();

    // The simulated controller stops answering, and the engine has up to 60 s to notice that the
    // link is down.
    plant.Find(1)->Faults().silent = true;
    ASSERT_TRUE(RunUntil([&] { return !engine.Snapshot(1).linkUp; }, 60000));
    RunFor(1000);
    const Messages messages = publisher.Take();
    const RecordingPublisher::Message* state = Last(messages, "plant/1/state");
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(Contains(state->payload, R"("link":false,"ready":false)")) << state->payload;
    const RecordingPublisher::Message* sensor = Last(messages, "plant/1/sensor/2");
    ASSERT_NE(sensor, nullptr);
    // The last reading was 4, but without a link the value becomes null and the state says why.
    EXPECT_TRUE(Contains(sensor->payload, R"("value":null)")) << sensor->payload;
    EXPECT_TRUE(Contains(sensor->payload, R"("state_code":"no_link")")) << sensor->payload;
    EXPECT_TRUE(Contains(Last(messages, "plant/events")->payload, R"("type":"connection_lost")"));
}

// The list carries the time each alarm came, not the time of the list.
TEST(PlantPublishingAlarms, EachAlarmKeepsTheTimeItCame) {
    RecordingPublisher publisher;
    PlantPublishing publishing(publisher, false);
    // Ignores its argument, since the controller's title plays no part in this test.
    const auto title = [](uint8_t) { return std::string("K"); };
    const AlarmMessage first{kAlarmThreshold1, 1, kAlarmKindSensor, 2, "a"};
    const AlarmMessage second{kAlarmFaulty, 1, kAlarmKindRelay, 3, "b"};
    publishing.Alarms({first}, 1700000000, title);
    // The same alarm five seconds later changes nothing in the list, so three calls give two
    // messages.
    publishing.Alarms({first}, 1700000005, title);
    publishing.Alarms({first, second}, 1700000010, title);
    const Messages messages = publisher.Take();
    ASSERT_EQ(TopicsOf(messages, "plant/alarms").size(), 2u) << "an unchanged list is not sent";
    const std::string list = Last(messages, "plant/alarms")->payload;
    // The final list was built at 1700000010 but must still give 1700000000 for the first alarm.
    // Searching for both times also yields their positions, which show the order.
    const size_t firstAt = list.find("\"since\":\"" + JsonUtcTime(1700000000) + "\"");
    const size_t secondAt = list.find("\"since\":\"" + JsonUtcTime(1700000010) + "\"");
    EXPECT_NE(firstAt, std::string::npos) << list;
    EXPECT_NE(secondAt, std::string::npos) << list;
    EXPECT_LT(firstAt, secondAt) << "in the order they came";
}

}  // namespace
}  // namespace tavrin::test
