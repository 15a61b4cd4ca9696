#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/settings.h"
#include "sim_controller_config.h"
#include "sim_scenario.h"
#include "soak_options.h"

namespace tavrin::soak {

// Addresses 1..count, skipping 64, which no controller may have.
std::vector<uint8_t> SoakAddresses(int count);

// The generated plant: 8-sensor controllers (a short initial load) with small rings, and
// with model64Every > 0 every such controller of the 64-sensor model (its load reads all 64
// sensor records); four quiet sensors each, journals full to the last place, and on every
// fourth controller a fifth sensor that crosses threshold 1 for 15 s every 90 s.
std::string GeneratedScenarioText(const std::vector<uint8_t>& addresses, int model64Every,
                                  bool emptyJournals = false);

// The sensor pushed over threshold 1 to measure how long the alarm takes.
struct ProbeSensor {
    uint8_t address = 0;
    int slot = -1;
    SimSensorScript normal;  // as the scenario has it
    SimSensorScript over;    // steadily above threshold 1, below threshold 2

    bool Valid() const { return slot >= 0; }
};

// The first quiet sensor (installed, active, upper threshold 1, no excursion or fault
// episodes, reading below threshold 1) of the first controller, in settings order, that has
// one; none when no controller has such a sensor.
ProbeSensor FindProbeSensor(const SimScenario& scenario, const std::vector<uint8_t>& addresses);

// The plant and the station's settings for a run.
struct SoakSetup {
    Settings settings;
    SimScenario scenario;
    std::vector<uint8_t> addresses;  // the settings' controllers, in order
    bool tcp = false;
    int silent = 0;  // the last ones of addresses never answer
};

// Reads or builds the settings and the plant the options name; false with a message.
bool PrepareSetup(const SoakOptions& options, SoakSetup& setup, std::string& error);

}  // namespace tavrin::soak
