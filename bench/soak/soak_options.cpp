/*
 * Turns the command line into a filled SoakOptions or one error message. ParseSoakOptions takes
 * the arguments as name and value pairs, finds each name in the table from Setters, and lets that
 * setter convert, check and store the value. Rules that involve several options are tested after
 * the loop, so the options may come in any order. Values stored before a failure stay in the
 * struct, so it is complete only after a true result.
 */
#include "soak_options.h"

#include <cstdlib>
#include <functional>
#include <map>

#include "soak_sinks.h"

namespace tavrin::soak {
namespace {

// strtod stops at the first character it can't use, so "12x" leaves *end at 'x' and is refused. An
// empty text also leaves *end at '\0', hence the separate test. NaN fails the range comparisons.
bool ParseNumber(const std::string& text, double low, double high, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && value >= low && value <= high;
}

bool ParseWhole(const std::string& text, int low, int high, int& value) {
    double number = 0;
    // The range test must come first, because converting a double that doesn't fit an int is
    // undefined. 2.5 differs from its truncated 2 and is refused; value is then left as it was.
    if (!ParseNumber(text, low, high, number) || number != static_cast<int>(number)) {
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

using Setter = std::function<bool(SoakOptions&, const std::string&)>;

// One entry per option taking a value; a setter says whether the value is acceptable.
const std::map<std::string, Setter>& Setters() {
    static const std::map<std::string, Setter> setters = {
        {"--settings",
         [](SoakOptions& o, const std::string& v) { return !(o.settingsFile = v).empty(); }},
        {"--scenario",
         [](SoakOptions& o, const std::string& v) { return !(o.scenarioFile = v).empty(); }},
        {"--record",
         [](SoakOptions& o, const std::string& v) { return !(o.recordDirectory = v).empty(); }},
        {"--line",
         [](SoakOptions& o, const std::string& v) {
             o.line = v;
             return v == "rtu" || v == "tcp";
         }},
        {"--controllers",
         [](SoakOptions& o, const std::string& v) { return ParseWhole(v, 1, 246, o.controllers); }},
        {"--model64-every",
         [](SoakOptions& o, const std::string& v) {
             return ParseWhole(v, 1, 246, o.model64Every);
         }},
        {"--journals",
         [](SoakOptions& o, const std::string& v) {
             o.emptyJournals = v == "empty";
             return v == "full" || v == "empty";
         }},
        {"--seconds",
         [](SoakOptions& o, const std::string& v) { return ParseNumber(v, 1, 86400, o.seconds); }},
        {"--pacing",
         [](SoakOptions& o, const std::string& v) {
             int ms = 0;
             // The lower limit of 1 leaves 0 free to mark a refused value.
             o.pacingMs = ParseWhole(v, 1, 60000, ms) ? static_cast<uint32_t>(ms) : 0;
             return o.pacingMs != 0;
         }},
        {"--alarm-at",
         [](SoakOptions& o, const std::string& v) {
             return ParseNumber(v, 0, 86400, o.alarmAtSeconds);
         }},
        {"--alarm-every",
         [](SoakOptions& o, const std::string& v) {
             return ParseNumber(v, 1, 86400, o.alarmEverySeconds);
         }},
        {"--silent",
         [](SoakOptions& o, const std::string& v) { return ParseWhole(v, 1, 245, o.silent); }},
        {"--history",
         [](SoakOptions& o, const std::string& v) { return !(o.historyFile = v).empty(); }},
        {"--mqtt",
         [](SoakOptions& o, const std::string& v) {
             return ParseBrokerAddress(v, o.mqttHost, o.mqttPort);
         }},
    };
    return setters;
}

}  // namespace

bool ParseSoakOptions(int argc, char** argv, SoakOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        auto setter = Setters().find(name);
        if (setter == Setters().end()) {
            error = "unknown option " + name;
            return false;
        }
        if (i + 1 >= argc) {
            error = name + " needs a value";
            return false;
        }
        // Advancing i here keeps the loop from looking the value up as an option name.
        const std::string value = argv[++i];
        if (!setter->second(options, value)) {
            error = "bad value for " + name + ": " + value;
            return false;
        }
    }
    if (options.settingsFile.empty() && options.controllers == 0 && options.scenarioFile.empty()) {
        error = "name the plant: --settings, --controllers or --scenario";
        return false;
    }
    // Without --controllers the count is 0, so --silent is refused even with a scenario. Of 5
    // controllers, 4 may be silent but not 5.
    if (options.silent > 0 && options.silent >= options.controllers) {
        error = "--silent needs --controllers with more controllers than silent ones";
        return false;
    }
    if (!options.settingsFile.empty() && options.controllers != 0) {
        error = "--settings and --controllers exclude each other";
        return false;
    }
    return true;
}

}  // namespace tavrin::soak
