#pragma once

#include <cstdint>
#include <string>

namespace tavrin::soak {

// What the soak run measures and against which plant.
struct SoakOptions {
    std::string settingsFile;  // the station's settings file; empty = build the settings
    int controllers = 0;       // generated controllers, or the first N of the scenario
    std::string scenarioFile;  // plant description; empty = generated
    int model64Every = 0;      // generated: every K-th controller of the 64-sensor model; 0 = none
    bool emptyJournals = false;  // generated: journals start empty (already mirrored)
    double seconds = 120;
    std::string recordDirectory;  // empty = a fresh temporary directory, removed at the end
    std::string line;             // "rtu", "tcp" or empty (rtu, or the settings file's line)
    uint32_t pacingMs = 300;
    double alarmAtSeconds = -1;    // < 0: once every controller is ready, or at half time
    double alarmEverySeconds = 0;  // > 0: push the probe again this long after each alarm cleared
    int silent = 0;                // the last N controllers never answer
    std::string historyFile;       // the station journal and trends; empty = none attached
    std::string mqttHost;          // the broker published to; empty = no publishing
    int mqttPort = 0;
};

inline constexpr const char* kSoakUsage =
    "usage: tavrin-soak (--settings FILE | --controllers N | --scenario FILE) [options]\n"
    "  --settings FILE     the station's settings file; its controllers are simulated\n"
    "  --controllers N     N generated controllers (or the first N of --scenario)\n"
    "  --scenario FILE     the simulated plant (default: generated, full journals)\n"
    "  --model64-every K   generated plant: every K-th controller of the 64-sensor model\n"
    "                      (default: all of the 8-sensor model)\n"
    "  --journals full|empty  generated plant: journals full (default) or empty, as on a\n"
    "                      station that has mirrored them already\n"
    "  --seconds S         length of the run (default 120)\n"
    "  --record DIR        CSV recording directory (default: a temporary one)\n"
    "  --line rtu|tcp      RTU at 115200 baud on a pseudo-terminal (default) or\n"
    "                      Modbus TCP on a free loopback port\n"
    "  --pacing MS         least time between poll steps (default 300, the station's)\n"
    "  --alarm-at S        when the probe sensor crosses threshold 1 (default: once every\n"
    "                      controller is ready, or at half time)\n"
    "  --alarm-every S     push the probe again S s (plus 0..15 s) after each alarm cleared,\n"
    "                      for a latency distribution (default: once)\n"
    "  --silent N          the last N controllers never answer (not expected to be ready)\n"
    "  --history FILE      attach the station journal (with the trends) on FILE, replaced\n"
    "  --mqtt HOST:PORT    publish to the broker at HOST:PORT (default topics)\n";

// False with a message in error for an unknown option, a missing or bad value, or a
// combination that names no plant.
bool ParseSoakOptions(int argc, char** argv, SoakOptions& options, std::string& error);

}  // namespace tavrin::soak
