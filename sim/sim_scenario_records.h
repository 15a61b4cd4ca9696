#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/sensor_record.h"
#include "sim_controller_config.h"

namespace tavrin {

// The key=value pairs of one scenario line, in order.
using SimPairs = std::vector<std::pair<std::string, std::string>>;

const std::string* SimPairValue(const SimPairs& pairs, const std::string& key);

std::string SimBadValue(const std::string& key, const std::string& value);

// A sensor record from a line: cas first (it brings the unit, range and thresholds of the
// gas), then the other keys. With `script`, reading keys (base, noise, excursion, condition,
// fault) are taken too. Keys in `skip` are left to the caller. Returns "" or an error.
std::string SimBuildSensorRecord(const SimPairs& pairs, SensorRecord& record,
                                 SimSensorScript* script, const std::vector<std::string>& skip);

}  // namespace tavrin
