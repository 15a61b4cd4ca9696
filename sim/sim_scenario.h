#pragma once

#include <string>
#include <vector>

#include "sim_controller_config.h"

namespace tavrin {

class SimPlant;

// A plant description: controllers with their sensors, relays, devices waiting on the bus,
// timing and faults. The text format is described in sim/README.md.
struct SimScenario {
    std::vector<SimControllerConfig> controllers;
};

struct SimScenarioResult {
    bool ok = false;
    std::string error;  // "line N: ..." when not ok
    SimScenario scenario;
};

SimScenarioResult SimParseScenario(const std::string& text);
SimScenarioResult SimLoadScenarioFile(const std::string& path);

// The demo plant: controller 1 (64 sensors, 20 installed, 10 relays), controller 2 (8-sensor
// model) and controller 3 (64 sensors, firmware 0x10001 without a measurement journal).
// Password "1234" everywhere.
const char* SimDefaultScenarioText();

// Adds every controller of the scenario to the plant.
void SimBuildPlant(SimPlant& plant, const SimScenario& scenario);

}  // namespace tavrin
