#pragma once

#include <vector>

#include "model/controller_snapshot.h"
#include "ui/trends/trend_chart_data.h"

namespace tavrin {

// The installed sensors of a controller as a chart shows them, by number: label, units and
// thresholds from its sensor table (colours are given when they are put on a chart).
std::vector<TrendSensor> TrendSensorsOf(const ControllerSnapshot& controller);

}  // namespace tavrin
