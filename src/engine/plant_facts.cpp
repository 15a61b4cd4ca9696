/*
 * Translates a controller snapshot, or one alarm message, into the records the station publishes.
 * PlantFactsOf fills in the controller first; its readiness then decides whether the sensors and
 * relays carry their present state or only the no-link one. All parts come from the same snapshot
 * and no state is kept between calls, so one result is consistent in itself. Values that are not
 * known are left at their defaults instead of being filled with a placeholder reading.
 */
#include "engine/plant_facts.h"

#include "model/controller_model.h"
#include "model/text_forms.h"
#include "recording/csv_rows.h"

namespace tavrin {
namespace {

// Shown for a sensor or relay while its controller is not linked: its last reading is not a
// present one.
constexpr const char* kNoLinkText = "нет связи";

// `index` is a table slot, not a sensor number, and must be in range. Name, component, units and
// thresholds come from the stored record and are filled in with or without a link; only the
// reading and the state depend on `linked`.
PublishedSensor SensorOf(const ControllerSnapshot& snapshot, int index, bool linked, int64_t time) {
    const SensorRecord& record = snapshot.data.sensors[static_cast<size_t>(index)];
    const uint8_t status = snapshot.data.sensorStatus[static_cast<size_t>(index)];
    const bool compact = snapshot.IsCompactModel();
    PublishedSensor sensor;
    sensor.address = snapshot.address;
    sensor.number = SensorNumber(static_cast<unsigned>(index));
    sensor.name = FieldText(record.name);
    sensor.component = SensorComponentCell(record);
    sensor.cas = FieldText(record.cas);
    sensor.units = SensorUnitCell(record);
    if (linked) {
        // Without the valid bit the value stays unfilled, while the state is still published.
        if (status & kSensorReadingValid) {
            sensor.value = snapshot.data.sensorValue[static_cast<size_t>(index)];
        }
        sensor.stateText = SensorStateText(status, record.IsPassive(), compact);
        // Until a status has been read, the code says unknown instead of decoding a byte that did
        // not come from the controller.
        sensor.stateCode = snapshot.data.sensorStatusRead[static_cast<size_t>(index)] != 0
                               ? SensorStateCodeOf(status, record.IsPassive(), compact)
                               : SensorStateCode::kUnknown;
    } else {
        sensor.stateText = kNoLinkText;
        sensor.stateCode = SensorStateCode::kNoLink;
    }
    // An unset threshold is left out, so its "not set" pattern is not published as a number.
    if (!IsNotSet(record.threshold1)) {
        sensor.threshold1 = record.threshold1;
    }
    sensor.threshold1Lower = (record.flags & kSensorThreshold1Lower) != 0;
    if (!IsNotSet(record.threshold2)) {
        sensor.threshold2 = record.threshold2;
    }
    sensor.time = time;
    return sensor;
}

// The controller's model as the station names it; empty until its image tells.
std::string ModelText(const ControllerSnapshot& snapshot) {
    // A sensor count of 0 is treated as an image not yet read, since the model could not be told
    // from it.
    if (!snapshot.everConnected || snapshot.data.sensorCount == 0) {
        return {};
    }
    return snapshot.IsCompactModel() ? "8 датчиков" : "64 датчика";
}

// `number` counts from 1 separately for network and built-in relays, so relay 1 can occur twice
// for one controller; `builtIn` tells them apart.
PublishedRelay RelayOf(uint8_t address, unsigned number, bool builtIn, std::string name,
                       bool linked, uint8_t status, int64_t time) {
    PublishedRelay relay;
    relay.address = address;
    relay.number = number;
    relay.builtIn = builtIn;
    relay.name = std::move(name);
    if (linked) {
        relay.stateText = RelayStateText(status);
        relay.stateCode = RelayStateCodeOf(status);
    } else {
        relay.stateText = kNoLinkText;
        relay.stateCode = RelayStateCode::kNoLink;
    }
    relay.time = time;
    return relay;
}

}  // namespace

std::string RelayStateText(uint8_t status) {
    // The words are derived from the same code that RelayOf publishes, so text and code cannot
    // disagree. Codes without a case of their own read as no data.
    switch (RelayStateCodeOf(status)) {
        case RelayStateCode::kNotAnswering:
            return "реле не отвечает";
        case RelayStateCode::kFaulty:
            return "реле неисправно";
        case RelayStateCode::kOn:
            return "включено";
        case RelayStateCode::kOff:
            return "отключено";
        default:
            return "н/д";
    }
}

PlantFacts PlantFactsOf(const ControllerSnapshot& snapshot, int64_t time) {
    PlantFacts facts;
    PublishedController& controller = facts.controller;
    controller.address = snapshot.address;
    controller.title = snapshot.name;
    controller.model = ModelText(snapshot);
    snapshot.GetControllerVersion(controller.firmware);
    controller.link = snapshot.linkUp;
    controller.ready = snapshot.IsControllerReady();
    // Forced to false while the controller is not ready, so a last known running state is not
    // published as a present one.
    controller.measurementRunning = controller.ready && snapshot.IsMeasurementRunning();
    int64_t clock = 0;
    int64_t readAt = 0;
    // The clock is filled in only if the controller is ready, the snapshot yields a time and that
    // time has been read; otherwise the field keeps its default.
    if (controller.ready && snapshot.GetControllerTime(clock, readAt) &&
        snapshot.data.controllerTimeRead != 0) {
        controller.clock = clock;
    }
    controller.time = time;

    // Readiness, not the bare link state, decides whether device states count as present.
    const bool linked = controller.ready;
    for (int index = 0; index < kMaxSensorSlots; ++index) {
        if (snapshot.IsSensorInstalled(index)) {
            facts.sensors.push_back(SensorOf(snapshot, index, linked, time));
        }
    }
    for (int index = 0; index < kMaxRelays; ++index) {
        if (snapshot.IsRelayInstalled(index)) {
            // Relay numbers are one above the table index: index 0 is published as relay 1.
            facts.relays.push_back(
                RelayOf(snapshot.address, static_cast<unsigned>(index) + 1, false,
                        FieldText(snapshot.data.relays[static_cast<size_t>(index)].name), linked,
                        snapshot.data.relayStatus[static_cast<size_t>(index)], time));
        }
    }
    uint32_t mask = 0;
    if (snapshot.GetBuiltInRelayStates(mask)) {
        const bool known = snapshot.data.builtInRelayStatesRead != 0;
        const int count = snapshot.GetBuiltInRelayCount();
        for (int n = 0; n < count; ++n) {
            // Bit n belongs to built-in relay n + 1. With a count of 3, mask 5 (binary 101) means
            // relays 1 and 3 are on and relay 2 is off.
            const bool on = ((mask >> n) & 1u) != 0;
            uint32_t status = 0;
            // If the mask has not been read, the status stays 0 without the known bit, so a clear
            // bit is not passed on as "off".
            if (known) {
                status = uint32_t{kRelayStateKnown} | (on ? uint32_t{kRelaySwitchedOn} : 0u);
            }
            facts.relays.push_back(RelayOf(snapshot.address, static_cast<unsigned>(n) + 1, true,
                                           std::string(), linked, static_cast<uint8_t>(status),
                                           time));
        }
    }
    return facts;
}

PublishedAlarm PublishedAlarmOf(const AlarmMessage& alarm, std::string controller, int64_t since) {
    PublishedAlarm published;
    switch (alarm.type) {
        case kAlarmCannotConnect:
            published.type = AlarmCode::kCannotConnect;
            break;
        case kAlarmForeignDevice:
            published.type = AlarmCode::kForeignDevice;
            break;
        case kAlarmNotAnswering:
            published.type = AlarmCode::kNotAnswering;
            break;
        case kAlarmFaulty:
            published.type = AlarmCode::kFaulty;
            break;
        case kAlarmThreshold1:
            published.type = AlarmCode::kThreshold1;
            break;
        case kAlarmThreshold2:
            published.type = AlarmCode::kThreshold2;
            break;
        case kAlarmOverflow:
            published.type = AlarmCode::kOverflow;
            break;
        case kAlarmShortCircuit:
            published.type = AlarmCode::kShortCircuit;
            break;
        // Any type not listed above is published as a lost connection, so a new alarm type needs
        // its own case here.
        default:
            published.type = AlarmCode::kConnectionLost;
            break;
    }
    published.address = alarm.address;
    published.controller = std::move(controller);
    // Any kind other than sensor or relay is taken to concern the controller itself.
    published.subject = alarm.kind == kAlarmKindSensor  ? AlarmSubject::kSensor
                        : alarm.kind == kAlarmKindRelay ? AlarmSubject::kRelay
                                                        : AlarmSubject::kController;
    published.device = alarm.device;
    published.text = alarm.text;
    published.since = since;
    return published;
}

}  // namespace tavrin
