#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "publish/publish_topics.h"

namespace tavrin {

// What the station publishes, as plain values the Engine fills in, and the JSON of each
// topic. Texts are UTF-8; times are seconds since 1970 UTC and come out as ISO 8601 in UTC.

// Stable codes beside the station's own state texts, for dashboards and rules that must not
// depend on the wording.
enum class SensorStateCode {
    kNormal,
    kThreshold1,
    kThreshold2,
    kFaulty,
    kNotAnswering,
    kShortCircuit,  // the 8-sensor model
    kOverflow,      // the 8-sensor model
    kNewSensor,     // the 64-sensor model
    kNewSerial,     // the 64-sensor model
    kPassive,
    kUnknown,  // not read yet
    kNoLink,   // the controller does not answer
};
enum class RelayStateCode { kOn, kOff, kUnknown, kNotAnswering, kFaulty, kNoLink };
enum class AlarmCode {
    kCannotConnect,
    kForeignDevice,
    kConnectionLost,
    kNotAnswering,
    kFaulty,
    kThreshold1,
    kThreshold2,
    kOverflow,
    kShortCircuit,
};
enum class AlarmSubject { kController, kSensor, kRelay };

const char* CodeText(SensorStateCode code);  // "normal", "threshold1", ...
const char* CodeText(RelayStateCode code);   // "on", "off", ...
const char* CodeText(AlarmCode code);        // "cannot_connect", ...
const char* CodeText(AlarmSubject subject);  // "controller", "sensor", "relay"

// The code of a sensor's status byte, by the same rules (and in the same order) as the
// station's state text.
SensorStateCode SensorStateCodeOf(uint8_t status, bool passive, bool compactModel);
// The code of a relay's status byte: not answering, faulty, state unknown, on, off.
RelayStateCode RelayStateCodeOf(uint8_t status);

struct PublishedController {
    uint8_t address = 0;
    std::string title;
    std::string model;     // "8 датчиков" or "64 датчика"; empty while unknown
    std::string firmware;  // the controller's firmware text; empty while unknown
    bool link = false;
    bool ready = false;  // linked and its data loaded
    bool measurementRunning = false;
    std::optional<int64_t> clock;  // the controller's clock as it counts, no time zone
    int64_t time = 0;

    bool operator==(const PublishedController&) const = default;
};

struct PublishedSensor {
    uint8_t address = 0;
    unsigned number = 0;  // 1..63, 65
    std::string name;
    std::string component;        // the gas's formula, or its CAS number when the station has none
    std::string cas;              // the gas's CAS number as the controller keeps it; empty: not set
    std::optional<double> value;  // absent while there is no valid reading
    std::string units;            // as the station shows them
    std::string stateText;
    SensorStateCode stateCode = SensorStateCode::kUnknown;
    std::optional<double> threshold1;  // absent when not set
    bool threshold1Lower = false;      // threshold 1 is a lower limit
    std::optional<double> threshold2;
    int64_t time = 0;

    bool operator==(const PublishedSensor&) const = default;
};

struct PublishedRelay {
    uint8_t address = 0;
    unsigned number = 0;   // 1..247, or 1..17 for a built-in relay
    bool builtIn = false;  // built-in relays have no name
    std::string name;
    std::string stateText;
    RelayStateCode stateCode = RelayStateCode::kUnknown;
    int64_t time = 0;

    bool operator==(const PublishedRelay&) const = default;
};

struct PublishedAlarm {
    AlarmCode type = AlarmCode::kConnectionLost;
    uint8_t address = 0;
    std::string controller;  // its title
    AlarmSubject subject = AlarmSubject::kController;
    unsigned device = 0;  // sensor or relay number; 0 for the controller itself
    std::string text;     // the operator's text of the alarm
    int64_t since = 0;
    // Since when its condition is out of sight (its controller's link lost, or the station
    // restarted): neither gone nor present. Absent while it is seen present.
    std::optional<int64_t> unknownSince{};
    // How a cleared alarm was found gone while out of sight ("after_link_loss",
    // "after_restart", "controller_removed"); empty when it was seen to go.
    std::string clearance{};
};

// An operation an operator sent to a controller: once when it starts, once when it ends.
struct PublishedOperation {
    uint8_t address = 0;
    std::string controller;
    std::string operation;  // what the operator asked for, in the station's words
    std::string outcome;    // how it ended, in the station's words (ended only)
    bool succeeded = false;
    int64_t time = 0;
    bool ended = true;   // false: it has just been sent, its outcome is to come
    std::string user{};  // the desktop user who started it
};

// <prefix>/status: "online" or "offline" (plain text, as Home Assistant's availability
// expects).
std::string StationStatusPayload(bool online);
std::string ControllerStatePayload(const PublishedController& controller);
std::string SensorPayload(const PublishedSensor& sensor);
std::string RelayPayload(const PublishedRelay& relay);
// {"count":n,"alarms":[...],"time":...}; each alarm with "state": "active", or "unknown" and
// "unknown_since".
std::string AlarmListPayload(const std::vector<PublishedAlarm>& alarms, int64_t time);
// Events: {"event":"alarm","action":"raised"|"cleared",...} ("clearance" when it was found
// gone),
// {"event":"operation","action":"started"|"ended",...} (outcome and ok when ended).
std::string AlarmEventPayload(const PublishedAlarm& alarm, bool raised, int64_t time);
std::string OperationEventPayload(const PublishedOperation& operation);
// {"event":"lost","count":n,"from":...,"to":...}: events that did not fit the queue while
// the broker was away, in the place they would have had.
std::string LostEventsPayload(uint64_t count, int64_t from, int64_t to);

// Home Assistant discovery for one sensor: its reading (the whole payload as attributes) and
// its state text, both on the sensor's topic, both unavailable while the station is offline,
// grouped under their controller (its model and firmware). The reading's units are given as
// Home Assistant writes them, with a device class where Home Assistant has one for that gas
// in those units.
struct DiscoveryMessage {
    std::string topic;
    std::string payload;
};
std::vector<DiscoveryMessage> HomeAssistantSensorDiscovery(const PublishTopics& topics,
                                                           const PublishedController& controller,
                                                           const PublishedSensor& sensor);

}  // namespace tavrin
