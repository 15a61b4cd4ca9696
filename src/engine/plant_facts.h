#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/alarm_message.h"
#include "model/controller_snapshot.h"
#include "publish/publish_payloads.h"

namespace tavrin {

// The facts the station publishes about one controller, taken from one snapshot; `time` is
// the station's time of that snapshot.
struct PlantFacts {
    PublishedController controller;
    std::vector<PublishedSensor> sensors;  // installed slots only
    std::vector<PublishedRelay> relays;    // installed network relays, then the built-in ones
};

PlantFacts PlantFactsOf(const ControllerSnapshot& snapshot, int64_t time);

// One alarm of the list as published; `controller` is the controller's title.
PublishedAlarm PublishedAlarmOf(const AlarmMessage& alarm, std::string controller, int64_t since);

// The words of a relay's status byte, as the station's relay table shows them.
std::string RelayStateText(uint8_t status);

}  // namespace tavrin
