/*
 * Builds what a run needs: the station's settings, the simulated plant and the list of controller
 * addresses that ties the two together. PrepareSetup takes each part from a file where one is
 * named and derives the others: addresses come from the settings, else from the scenario, else
 * from SoakAddresses, and a generated plant is written as scenario text and put through the same
 * kind of result check as a loaded one. FindProbeSensor then picks from the finished scenario a
 * sensor that can be pushed over its threshold.
 */
#include "soak_plant.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <sstream>

namespace tavrin::soak {
namespace {

// 8-sensor rings small enough to keep memory realistic; history fills all three (one event
// per history entry, a threshold excess every third, a measurement record every second).
constexpr const char* kModel8Line =
    "model=8 firmware=0x10004 firmware-text=\"soak 8\" history=6200 event-capacity=1024 "
    "threshold-capacity=2048 measurement-capacity=2048";
// The 64-sensor model's rings are fixed (1024/7168/2048): 3 x 7168 entries fill them.
constexpr const char* kModel64Line =
    "model=64 firmware=0x10003 firmware-text=\"soak 64\" history=21600";

struct QuietSensor {
    const char* cas;
    const char* name;
    const char* behaviour;
};

// A sensor's slot is its index in this table, so a new row also moves the extra excursion sensor
// up by one slot. The behaviour text goes into the scenario unchanged; an excursion or fault
// period in it would make IsQuiet reject the sensor.
const QuietSensor kQuietSensors[] = {
    {"630-08-0", "CO", "base=5 noise=0.5"},
    {"7783-06-4", "H2S", "base=0.5 noise=0.1"},
    {"74-82-8", "CH4", "base=0.05 noise=0.02"},
    {"7664-41-7", "NH3", "base=2 noise=0.5"},
};

// Infinities and NaNs, the all-ones pattern among them, count as no threshold.
bool IsSet(float threshold) {
    return std::bit_cast<uint32_t>(threshold) != 0xFFFFFFFFu && std::isfinite(threshold);
}

// The probe needs a sensor that raises no alarm by itself, or a latency could be measured from the
// wrong cause. A lower threshold 1 is excluded because FindProbeSensor pushes the reading upwards.
bool IsQuiet(const SimSensorConfig& sensor) {
    const SensorRecord& r = sensor.record;
    const SimSensorScript& s = sensor.script;
    return !r.IsEmpty() && !r.IsPassive() && (r.flags & kSensorThreshold1Lower) == 0 &&
           IsSet(r.threshold1) && s.excursionPeriod == 0 && s.faultPeriod == 0 &&
           s.condition == SimCondition::kNormal && s.base + s.noise < r.threshold1;
}

// The pointer leads into scenario.controllers and lasts only while that vector is unchanged.
const SimControllerConfig* FindController(const SimScenario& scenario, uint8_t address) {
    for (const SimControllerConfig& c : scenario.controllers) {
        if (c.address == address) {
            return &c;
        }
    }
    return nullptr;
}

bool LoadScenario(const SoakOptions& options, SoakSetup& setup, std::string& error) {
    SimScenarioResult loaded = SimLoadScenarioFile(options.scenarioFile);
    if (!loaded.ok) {
        error = options.scenarioFile + ": " + loaded.error;
        return false;
    }
    setup.scenario = std::move(loaded.scenario);
    std::vector<SimControllerConfig>& controllers = setup.scenario.controllers;
    // Checked before the resize, which would otherwise pad a short scenario with default
    // controllers. A count of 0 keeps them all.
    if (options.controllers > static_cast<int>(controllers.size())) {
        error = options.scenarioFile + " has only " + std::to_string(controllers.size()) +
                " controllers";
        return false;
    }
    if (options.controllers > 0) {
        controllers.resize(static_cast<size_t>(options.controllers));
    }
    return true;
}

}  // namespace

std::vector<uint8_t> SoakAddresses(int count) {
    std::vector<uint8_t> addresses;
    // A count of 64 gives 1 to 63 and 65. Above 246 the list simply ends at 247, shorter than
    // asked.
    for (int address = 1; static_cast<int>(addresses.size()) < count && address <= 247; ++address) {
        if (address != 64) {
            addresses.push_back(static_cast<uint8_t>(address));
        }
    }
    return addresses;
}

std::string GeneratedScenarioText(const std::vector<uint8_t>& addresses, int model64Every,
                                  bool emptyJournals) {
    std::ostringstream text;
    for (size_t i = 0; i < addresses.size(); ++i) {
        // Widened because a stream would print a uint8_t as a character.
        const unsigned address = addresses[i];
        // With model64Every = 3 the controllers at i = 2, 5, 8 get the larger model. The first
        // test also keeps the remainder from dividing by zero.
        const bool model64 = model64Every > 0 && (i + 1) % static_cast<size_t>(model64Every) == 0;
        text << "controller address=" << address << " password=1234 "
             << (model64 ? kModel64Line : kModel8Line) << (emptyJournals ? " history=0" : "")
             << "\n";
        int slot = 0;
        for (const QuietSensor& s : kQuietSensors) {
            text << "sensor slot=" << slot << " cas=" << s.cas << " name=" << s.name << "-"
                 << address << " " << s.behaviour << "\n";
            ++slot;
        }
        if (i % 4 == 3) {
            text << "sensor slot=" << slot << " cas=630-08-0 name=CO-X" << address
                 << " base=5 noise=0.5 excursion=90/15/50\n";
        }
        text << "relay number=1 name=Fan\n";
    }
    return text.str();
}

ProbeSensor FindProbeSensor(const SimScenario& scenario, const std::vector<uint8_t>& addresses) {
    // The addresses set the order of the search, not the scenario. An address the scenario lacks
    // is passed over, as is a controller that isn't measuring.
    for (uint8_t address : addresses) {
        const SimControllerConfig* controller = FindController(scenario, address);
        if (controller == nullptr || !controller->measurementRunning) {
            continue;
        }
        for (const SimSensorConfig& sensor : controller->sensors) {
            if (!IsQuiet(sensor)) {
                continue;
            }
            ProbeSensor probe{address, sensor.slot, sensor.script, sensor.script};
            const float t1 = sensor.record.threshold1;
            const float t2 = sensor.record.threshold2;
            // Thresholds of 20 and 100 give 60, midway, so only the first is crossed. Without a
            // usable second threshold, 20 gives 31; the added 1 lifts the value above a threshold
            // of 0 too. Noise is cleared so that the reading stays steady.
            probe.over.base = IsSet(t2) && t2 > t1 ? (t1 + t2) / 2 : t1 * 1.5f + 1;
            probe.over.noise = 0;
            return probe;
        }
    }
    return {};
}

// Expects a fresh setup, since addresses and connections are appended to it. The addresses must be
// complete before the plant is generated and before connections are made from them.
bool PrepareSetup(const SoakOptions& options, SoakSetup& setup, std::string& error) {
    Settings& settings = setup.settings;
    if (!options.settingsFile.empty()) {
        settings.LoadSettingsFrom(options.settingsFile);
        if (settings.connections.empty()) {
            error = options.settingsFile + " names no controllers";
            return false;
        }
    }
    if (!options.scenarioFile.empty() && !LoadScenario(options, setup, error)) {
        return false;
    }
    if (!options.settingsFile.empty()) {
        for (const ControllerConnection& c : settings.connections) {
            setup.addresses.push_back(c.id);
        }
    } else if (!options.scenarioFile.empty()) {
        for (const SimControllerConfig& c : setup.scenario.controllers) {
            setup.addresses.push_back(c.address);
        }
    } else {
        setup.addresses = SoakAddresses(options.controllers);
    }
    if (options.scenarioFile.empty()) {
        SimScenarioResult generated = SimParseScenario(
            GeneratedScenarioText(setup.addresses, options.model64Every, options.emptyJournals));
        if (!generated.ok) {
            error = "generated plant: " + generated.error;
            return false;
        }
        setup.scenario = std::move(generated.scenario);
    }
    if (options.settingsFile.empty()) {
        settings.rate = 115200;
        for (uint8_t address : setup.addresses) {
            // The password has to match the one GeneratedScenarioText gives its controllers.
            settings.connections.push_back({address, "", "1234"});
        }
    }
    // An explicit --line wins; otherwise the settings file decides, and without one the line is
    // RTU. The result is written back so that settings.tcp and setup.tcp agree.
    setup.tcp = options.line.empty() ? !options.settingsFile.empty() && settings.tcp != 0
                                     : options.line == "tcp";
    settings.tcp = setup.tcp ? 1 : 0;
    setup.silent = std::min(options.silent, static_cast<int>(setup.addresses.size()));
    if (settings.comPort <= 0) {
        settings.comPort = 1;
    }
    return true;
}

}  // namespace tavrin::soak
