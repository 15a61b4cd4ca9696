/*
 * Turns the plain Published... values into the JSON text of each topic, and describes sensors to
 * Home Assistant. Status bytes are first reduced to stable codes, which CodeText turns into words
 * through tables; the payload functions then chain the fields onto a JsonObject and finish it.
 * Discovery is bound to the other payloads: its templates name keys that SensorPayload writes, and
 * its availability topic expects the words of StationStatusPayload. The functions keep no state
 * between calls.
 */
#include "publish/publish_payloads.h"

#include <string_view>

#include "model/controller_model.h"
#include "model/unit_table.h"
#include "publish/json_text.h"
#include "recording/csv_format.h"
#include "recording/csv_rows.h"

namespace tavrin {

namespace {

// The enum's value is the index, so a table must list its texts in the order the enum declares
// them. A value past the end gives "unknown", and so does a negative one, which the cast to size_t
// makes huge.
template <typename Code, size_t N>
const char* Lookup(const char* const (&texts)[N], Code code) {
    const auto index = static_cast<size_t>(code);
    return index < N ? texts[index] : "unknown";
}

// Shared by the alarm list and the alarm events, so that a subscriber can match an entry of one
// with the other by the same keys.
void AddAlarmFields(JsonObject& json, const PublishedAlarm& alarm) {
    json.Text("type", CodeText(alarm.type))
        .Integer("address", alarm.address)
        .Text("controller", alarm.controller)
        .Text("subject", CodeText(alarm.subject))
        .Integer("device", alarm.device)
        .Text("text", alarm.text)
        .Time("since", alarm.since);
}

// The device Home Assistant groups a controller's sensors under.
std::string DiscoveryDevice(const PublishTopics& topics, const PublishedController& controller) {
    // The identifier is built from the node and the address alone, so every sensor of one
    // controller names the same device and Home Assistant puts them together. A changed title
    // alters the shown name, not the identity.
    const std::string id = topics.NodeId() + "_" + std::to_string(controller.address);
    const std::string name = controller.title.empty()
                                 ? "Контроллер " + std::to_string(controller.address)
                                 : controller.title;
    JsonObject device;
    device.Raw("identifiers", "[" + JsonString(id) + "]")
        .Text("name", name)
        .Text("manufacturer", "Tavrin");
    // Model and firmware are empty while unknown; the key is then left out rather than sent as an
    // empty text.
    if (!controller.model.empty()) {
        device.Text("model", controller.model);
    }
    if (!controller.firmware.empty()) {
        device.Text("sw_version", controller.firmware);
    }
    return device.Finish();
}

// Units as Home Assistant writes them, by the station's unit code. A unit Home Assistant has
// no word for keeps a plain form: a sensor without a device class may have any unit.
struct HomeAssistantUnit {
    std::string_view code;
    std::string_view unit;
};
// Two codes may share a unit: "ppm" and "ppmr" both come out as "ppm", and the class lookup then
// treats them alike.
constexpr HomeAssistantUnit kHomeAssistantUnits[] = {
    {"percentV", "%"},      // % об.: by volume, Home Assistant's percentage
    {"mgm3", "mg/m³"},      // мг/м3
    {"gm3", "g/m³"},        // г/м3
    {"ppm", "ppm"},         // the same word
    {"ppmr", "ppm"},        // млн-1: parts per million too
    {"LEL", "%LEL"},        // %НКПР, of the lower explosive limit: no Home Assistant unit
    {"mA", "mA"},           // мА
    {"SumMPC", "%SumMPC"},  // no Home Assistant unit either
};

// A device class only where Home Assistant's sensor documentation lists the class with that
// unit: with any other unit Home Assistant refuses the whole discovery message and the sensor
// never appears. An empty CAS number stands for any gas.
struct HomeAssistantClass {
    std::string_view cas;
    std::string_view unit;
    std::string_view deviceClass;
};
// Searched from the top, and the first match wins, so an entry for any gas would hide a later one
// for a single gas in the same unit.
constexpr HomeAssistantClass kHomeAssistantClasses[] = {
    // Only ppm: Home Assistant has taken mg/m³ for carbon monoxide since late 2025 only, and
    // an older one would drop the sensor.
    {"630-08-0", "ppm", "carbon_monoxide"},
    {"124-38-9", "ppm", "carbon_dioxide"},
    // A current loop's reading.
    {"", "mA", "current"},
    // Nitrogen dioxide and monoxide, ozone and sulphur dioxide have classes in µg/m³ only;
    // the controllers measure them in mg/m³, so they have none.
};

// The station shows a unit by its display text, or by its code when it has none.
std::string HomeAssistantUnitOf(const std::string& units) {
    const std::string_view code = UnitCodeForInput(units);
    for (const HomeAssistantUnit& known : kHomeAssistantUnits) {
        if (known.code == code) {
            return std::string(known.unit);
        }
    }
    // A unit not in the table goes out unchanged, and an empty one stays empty unless its code is
    // listed.
    return units;
}

// Expects the unit as HomeAssistantUnitOf returns it, not the station's text. Gas 630-08-0 in
// "ppm" gives "carbon_monoxide"; the same gas in "mg/m³" matches no entry and gives an empty view,
// which the caller takes as no class.
std::string_view HomeAssistantClassOf(const std::string& cas, const std::string& unit) {
    for (const HomeAssistantClass& known : kHomeAssistantClasses) {
        if ((known.cas.empty() || known.cas == cas) && known.unit == unit) {
            return known.deviceClass;
        }
    }
    return {};
}

}  // namespace

const char* CodeText(SensorStateCode code) {
    // Must follow the order of SensorStateCode: kNewSensor has the value 7 and finds "new_sensor"
    // at index 7. A code inserted in the enum alone would shift the texts after it.
    static const char* const kTexts[] = {
        "normal",   "threshold1", "threshold2", "faulty",  "not_answering", "short_circuit",
        "overflow", "new_sensor", "new_serial", "passive", "unknown",       "no_link",
    };
    return Lookup(kTexts, code);
}

const char* CodeText(RelayStateCode code) {
    static const char* const kTexts[] = {"on",     "off",    "unknown", "not_answering",
                                         "faulty", "no_link"};
    return Lookup(kTexts, code);
}

const char* CodeText(AlarmCode code) {
    static const char* const kTexts[] = {
        "cannot_connect", "foreign_device", "connection_lost", "not_answering", "faulty",
        "threshold1",     "threshold2",     "overflow",        "short_circuit",
    };
    return Lookup(kTexts, code);
}

const char* CodeText(AlarmSubject subject) {
    static const char* const kTexts[] = {"controller", "sensor", "relay"};
    return Lookup(kTexts, subject);
}

// Two conditions mean different things on the two models, so compactModel decides between short
// circuit and new sensor, and between overflow and new serial. kUnknown and kNoLink never come
// from here, as a status byte cannot tell them; whoever fills in the sensor has to set them.
SensorStateCode SensorStateCodeOf(uint8_t status, bool passive, bool compactModel) {
    switch (SensorStateCondition(status, passive)) {
        case kSensorNotAnswering:
            return SensorStateCode::kNotAnswering;
        case kSensorFaulty:
            return SensorStateCode::kFaulty;
        case kSensorShortOrNewSensor:
            return compactModel ? SensorStateCode::kShortCircuit : SensorStateCode::kNewSensor;
        case kSensorOverflowOrNewSerial:
            return compactModel ? SensorStateCode::kOverflow : SensorStateCode::kNewSerial;
        case kSensorPassiveCondition:
            return SensorStateCode::kPassive;
        case kSensorThreshold2:
            return SensorStateCode::kThreshold2;
        case kSensorThreshold1:
            return SensorStateCode::kThreshold1;
        default:
            return SensorStateCode::kNormal;
    }
}

// The order matters: a relay that does not answer or is faulty is reported so whatever its other
// bits say. The switched-on bit counts only when the known bit is set; without it the result is
// kUnknown, not kOff.
RelayStateCode RelayStateCodeOf(uint8_t status) {
    if (status & kRelayNotAnswering) {
        return RelayStateCode::kNotAnswering;
    }
    if (status & kRelayFaulty) {
        return RelayStateCode::kFaulty;
    }
    if (!(status & kRelayStateKnown)) {
        return RelayStateCode::kUnknown;
    }
    return (status & kRelaySwitchedOn) ? RelayStateCode::kOn : RelayStateCode::kOff;
}

// Discovery sets no availability words of its own, so these must stay Home Assistant's defaults.
std::string StationStatusPayload(bool online) {
    return online ? "online" : "offline";
}

std::string ControllerStatePayload(const PublishedController& controller) {
    JsonObject json;
    json.Integer("address", controller.address)
        .Text("title", controller.title)
        .Text("model", controller.model)
        .Text("firmware", controller.firmware)
        .Boolean("link", controller.link)
        .Boolean("ready", controller.ready)
        .Boolean("measurement", controller.measurementRunning);
    const std::string clock =
        controller.clock ? FormatTime(*controller.clock, "%Y-%m-%dT%H:%M:%S") : std::string();
    // Raw because null has to stand without quotes, while JsonString adds them to a real time. The
    // format carries no zone mark, since the controller's clock has no known zone.
    json.Raw("clock", clock.empty() ? "null" : JsonString(clock));
    return json.Time("time", controller.time).Finish();
}

// Discovery reads "value" and "state" from this object by name, so renaming either key breaks the
// Home Assistant sensors.
std::string SensorPayload(const PublishedSensor& sensor) {
    return JsonObject()
        .Integer("address", sensor.address)
        .Integer("number", sensor.number)
        .Text("name", sensor.name)
        .Text("component", sensor.component)
        .Number("value", sensor.value)
        .Text("units", sensor.units)
        .Text("state", sensor.stateText)
        .Text("state_code", CodeText(sensor.stateCode))
        .Number("threshold1", sensor.threshold1)
        .Boolean("threshold1_lower", sensor.threshold1Lower)
        .Number("threshold2", sensor.threshold2)
        .Time("time", sensor.time)
        .Finish();
}

std::string RelayPayload(const PublishedRelay& relay) {
    return JsonObject()
        .Integer("address", relay.address)
        .Integer("number", relay.number)
        .Boolean("built_in", relay.builtIn)
        .Text("name", relay.name)
        .Text("state", relay.stateText)
        .Text("state_code", CodeText(relay.stateCode))
        .Time("time", relay.time)
        .Finish();
}

std::string AlarmListPayload(const std::vector<PublishedAlarm>& alarms, int64_t time) {
    std::string list = "[";
    for (const PublishedAlarm& alarm : alarms) {
        // A size of 1 means only the opening bracket is there, so the first entry gets no comma
        // and an empty list ends as "[]".
        if (list.size() > 1) {
            list += ',';
        }
        JsonObject entry;
        AddAlarmFields(entry, alarm);
        entry.Text("state", alarm.unknownSince ? "unknown" : "active");
        // Tests that the time is present, not that it is nonzero.
        if (alarm.unknownSince) {
            entry.Time("unknown_since", alarm.unknownSince);
        }
        list += entry.Finish();
    }
    list += ']';
    return JsonObject()
        .Integer("count", static_cast<int64_t>(alarms.size()))
        .Raw("alarms", list)
        .Time("time", time)
        .Finish();
}

std::string AlarmEventPayload(const PublishedAlarm& alarm, bool raised, int64_t time) {
    JsonObject json;
    json.Text("event", "alarm").Text("action", raised ? "raised" : "cleared");
    AddAlarmFields(json, alarm);
    // A raised alarm never carries a clearance, even if the field is filled in.
    if (!raised && !alarm.clearance.empty()) {
        json.Text("clearance", alarm.clearance);
    }
    return json.Time("time", time).Finish();
}

std::string OperationEventPayload(const PublishedOperation& operation) {
    JsonObject json;
    json.Text("event", "operation")
        .Text("action", operation.ended ? "ended" : "started")
        .Integer("address", operation.address)
        .Text("controller", operation.controller)
        .Text("operation", operation.operation);
    // At the start the outcome is not known yet, so both keys are absent rather than sent as a
    // false "ok".
    if (operation.ended) {
        json.Text("outcome", operation.outcome).Boolean("ok", operation.succeeded);
    }
    if (!operation.user.empty()) {
        json.Text("user", operation.user);
    }
    return json.Time("time", operation.time).Finish();
}

// The times are those of the first and the last dropped event; they are equal when a single event
// was lost.
std::string LostEventsPayload(uint64_t count, int64_t from, int64_t to) {
    return JsonObject()
        .Text("event", "lost")
        .Integer("count", static_cast<int64_t>(count))
        .Time("from", from)
        .Time("to", to)
        .Finish();
}

std::vector<DiscoveryMessage> HomeAssistantSensorDiscovery(const PublishTopics& topics,
                                                           const PublishedController& controller,
                                                           const PublishedSensor& sensor) {
    // Sensor 12 of controller 3 becomes "<node>_3_12", and its state text "<node>_3_12_state".
    // Home Assistant knows an entity by this id, so changing its form makes new entities beside
    // the old ones.
    const std::string id = topics.NodeId() + "_" + std::to_string(sensor.address) + "_" +
                           std::to_string(sensor.number);
    const std::string stateTopic = topics.Sensor(sensor.address, sensor.number);
    const std::string name =
        sensor.name.empty() ? "Датчик " + std::to_string(sensor.number) : sensor.name;
    const std::string device = DiscoveryDevice(topics, controller);

    // A null reading renders as None, which Home Assistant takes for "unknown".
    JsonObject reading;
    reading.Text("name", name)
        .Text("unique_id", id)
        .Text("state_topic", stateTopic)
        .Text("value_template", "{{ value_json.value }}")
        .Text("json_attributes_topic", stateTopic);
    if (const std::string unit = HomeAssistantUnitOf(sensor.units); !unit.empty()) {
        reading.Text("unit_of_measurement", unit);
        // Looked up only once there is a unit, because a class is valid only together with its
        // unit.
        if (const std::string_view deviceClass = HomeAssistantClassOf(sensor.cas, unit);
            !deviceClass.empty()) {
            reading.Text("device_class", deviceClass);
        }
    }
    reading.Text("state_class", "measurement")
        .Text("availability_topic", topics.Status())
        .Raw("device", device);

    // A second entity on the same topic, reading another key. It has no unit and no state class,
    // since its value is text and Home Assistant would expect a number.
    JsonObject state;
    state.Text("name", name + " — состояние")
        .Text("unique_id", id + "_state")
        .Text("state_topic", stateTopic)
        .Text("value_template", "{{ value_json.state }}")
        .Text("availability_topic", topics.Status())
        .Raw("device", device);

    // The suffix keeps the two configurations on separate topics; on one topic the second would
    // replace the first.
    return {
        {topics.SensorDiscovery(sensor.address, sensor.number, ""), reading.Finish()},
        {topics.SensorDiscovery(sensor.address, sensor.number, "_state"), state.Finish()},
    };
}

}  // namespace tavrin
