/*
 * Turns a text description of a plant into controller configurations, one line at a time. Each
 * line is cut into words and handed to the handler for its first word; a controller line appends a
 * configuration, and the other kinds change the one appended last, so the order of lines matters.
 * Handlers return an empty string on success or an error text, and the first error ends the parse
 * with its line number and no controllers. SimBuildPlant then hands the finished configurations to
 * a plant.
 */
#include "sim_scenario.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "sim_plant.h"
#include "sim_scenario_records.h"
#include "sim_scenario_values.h"

namespace tavrin {

namespace {

using Pairs = SimPairs;

// Splits a line into words; a value may be quoted to hold blanks: name="Boiler room".
bool Tokenize(const std::string& line, std::vector<std::string>& words, std::string& error) {
    std::string word;
    bool quoted = false;
    // Kept apart from `word` so that an empty quoted word still counts as a word, while a run of
    // blanks adds none.
    bool inWord = false;
    for (char c : line) {
        if (c == '"') {
            // Quotes only switch the meaning of blanks and # and are dropped themselves, so
            // name="Boiler room" becomes the one word name=Boiler room.
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            // A carriage return counts as a blank, so text with CRLF line ends parses the same
            // way.
            if (inWord) {
                words.push_back(word);
            }
            word.clear();
            inWord = false;
        } else if (!quoted && c == '#') {
            // Outside quotes a # ends the line even inside a word: name=a#b leaves name=a, which
            // is stored after the loop.
            break;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) {
        error = "unterminated quote";
        return false;
    }
    if (inWord) {
        words.push_back(word);
    }
    return true;
}

// `from` skips the leading words that are not pairs: 1 for most kinds, 2 for a fault, whose second
// word is its kind.
bool SplitPairs(const std::vector<std::string>& words, size_t from, Pairs& pairs,
                std::string& error) {
    for (size_t i = from; i < words.size(); ++i) {
        // Only the first = splits, so a=b=c gives the key a and the value b=c. An empty value
        // passes here and is left to the parser of that key; an empty key is refused.
        size_t eq = words[i].find('=');
        if (eq == std::string::npos || eq == 0) {
            error = "expected key=value, got '" + words[i] + "'";
            return false;
        }
        pairs.emplace_back(words[i].substr(0, eq), words[i].substr(eq + 1));
    }
    return true;
}

}  // namespace

// Holds the state of one parse. Controllers pile up in `result_` and nothing resets it at the
// start, so an object serves for a single Parse call; SimParseScenario makes a new one each time.
class SimScenarioParser {
public:
    SimScenarioResult Parse(const std::string& text);

private:
    std::string ParseLine(const std::vector<std::string>& words);
    std::string ParseController(const Pairs& pairs);
    std::string ParseSensor(const Pairs& pairs);
    std::string ParseRelay(const Pairs& pairs);
    std::string ParseDevice(const Pairs& pairs);
    std::string ParseTiming(const Pairs& pairs);
    std::string ParseFault(const std::vector<std::string>& words);
    // The controller that the current line applies to, or null before the first one. It points
    // into a vector, so it must not be kept across the push_back of another controller.
    SimControllerConfig* Current() {
        return result_.scenario.controllers.empty() ? nullptr
                                                    : &result_.scenario.controllers.back();
    }

    SimScenarioResult result_;
};

SimScenarioResult SimScenarioParser::Parse(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Blank lines and comments are counted too, so the number in an error matches the line in
        // the text.
        ++number;
        std::vector<std::string> words;
        std::string error;
        if (Tokenize(line, words, error) && !words.empty()) {
            error = ParseLine(words);
        }
        if (!error.empty()) {
            result_.error = "line " + std::to_string(number) + ": " + error;
            // A failed result carries no half-read plant. This also lets a handler change the
            // current controller before it finds an error, since those changes are thrown away
            // here.
            result_.scenario.controllers.clear();
            return result_;
        }
    }
    if (result_.scenario.controllers.empty()) {
        result_.error = "no controller in the scenario";
        return result_;
    }
    result_.ok = true;
    return result_;
}

std::string SimScenarioParser::ParseLine(const std::vector<std::string>& words) {
    const std::string& kind = words[0];
    // Checked once for all kinds, which is why the other handlers can dereference Current()
    // without a test of their own.
    if (kind != "controller" && Current() == nullptr) {
        return "'" + kind + "' before the first controller line";
    }
    // The kind of a fault is a bare word that SplitPairs would refuse at position 1, so this line
    // branches off before the split.
    if (kind == "fault") {
        return ParseFault(words);
    }
    Pairs pairs;
    std::string error;
    if (!SplitPairs(words, 1, pairs, error)) {
        return error;
    }
    // Every handler in this table takes only the pairs. A new kind of that form needs an entry
    // here and nothing else in this method.
    static const std::map<std::string, std::string (SimScenarioParser::*)(const Pairs&)> kKinds = {
        {"controller", &SimScenarioParser::ParseController},
        {"sensor", &SimScenarioParser::ParseSensor},
        {"relay", &SimScenarioParser::ParseRelay},
        {"device", &SimScenarioParser::ParseDevice},
        {"timing", &SimScenarioParser::ParseTiming},
    };
    auto it = kKinds.find(kind);
    if (it == kKinds.end()) {
        return "unknown line kind '" + kind + "'";
    }
    return (this->*(it->second))(pairs);
}

std::string SimScenarioParser::ParseController(const Pairs& pairs) {
    SimControllerConfig config;
    const std::string* address = SimPairValue(pairs, "address");
    uint32_t u = 0;
    // The address is read ahead of the other keys because a controller without one is refused,
    // wherever the key stands in the line. 0 and 64 lie under the limit of 247 and so need their
    // own tests.
    if (address == nullptr || !SimParseUnsigned(*address, 247, u) || u == 0 || u == 64) {
        return "controller needs address=1..247 (not 64)";
    }
    config.address = static_cast<uint8_t>(u);
    for (const auto& c : result_.scenario.controllers) {
        if (c.address == config.address) {
            return "controller address " + *address + " used twice";
        }
    }
    for (const auto& [key, v] : pairs) {
        bool ok = true;
        // Already parsed above; the empty branch only keeps the key from being reported as
        // unknown.
        if (key == "address") {
        } else if (key == "model") {
            ok = v == "64" || v == "8";
            // The text names the model by its number of sensor slots, while the configuration
            // stores 3 for 8 slots and 2 for 64. Other text also yields 2 here, but `ok` is then
            // false and the configuration is never stored.
            config.model = v == "8" ? 3 : 2;
        } else if (key == "firmware") {
            ok = SimParseUnsigned(v, 0xFFFFFFFFu, config.firmwareNumber);
        } else if (key == "firmware-text") {
            ok = v.size() <= 16;
            config.firmwareText = v;
        } else if (key == "password") {
            ok = v.size() <= 8;
            config.password = v;
        } else if (key == "running" || key == "display") {
            ok =
                SimParseBool(v, key == "running" ? config.measurementRunning : config.displayBoard);
        } else if (key == "clock-offset") {
            // SimParseUnsigned refuses signs, so a minus is cut off first and put back afterwards:
            // -3600 is parsed as 3600 and stored as -3600. The magnitude is widened to 64 bits
            // before it is negated, because negating an unsigned value would wrap around to a
            // large positive one.
            const bool behind = !v.empty() && v[0] == '-';
            uint32_t magnitude = 0;
            ok = SimParseUnsigned(behind ? v.substr(1) : v, 0x7FFFFFFF, magnitude);
            config.clockOffset = behind ? -int64_t{magnitude} : int64_t{magnitude};
        } else if (key == "history" || key == "builtin" || key == "seed" ||
                   key == "event-capacity" || key == "threshold-capacity" ||
                   key == "measurement-capacity") {
            // Binds to the field that the key selects, so one parse call serves six keys. The last
            // branch stands for measurement-capacity, so a key added to the condition above needs
            // a branch of its own here.
            uint32_t& field = key == "history"              ? config.history
                              : key == "builtin"            ? config.builtInMask
                              : key == "seed"               ? config.seed
                              : key == "event-capacity"     ? config.eventCapacity
                              : key == "threshold-capacity" ? config.thresholdCapacity
                                                            : config.measurementCapacity;
            ok = SimParseUnsigned(v, key == "history" ? 1000000 : 0xFFFFFFFFu, field);
        } else {
            return "unknown key '" + key + "' for controller";
        }
        if (!ok) {
            return SimBadValue(key, v);
        }
    }
    bool capacities =
        config.eventCapacity || config.thresholdCapacity || config.measurementCapacity;
    // Tested after the loop because model may follow the capacity keys in the line. A capacity of
    // 0 counts as not set and passes on either model.
    if (capacities && config.model != 3) {
        return "journal capacities can only be set on model 8";
    }
    result_.scenario.controllers.push_back(config);
    return "";
}

std::string SimScenarioParser::ParseSensor(const Pairs& pairs) {
    SimControllerConfig& c = *Current();
    SimSensorConfig sensor;
    uint32_t slot = 0;
    const std::string* slotText = SimPairValue(pairs, "slot");
    // The range of slots depends on the model, which is settled by now because the controller line
    // comes first: 0..7 on model 3, otherwise 0..63.
    int slots = c.model == 3 ? 8 : 64;
    if (slotText == nullptr || !SimParseUnsigned(*slotText, slots - 1, slot)) {
        return "sensor needs slot=0.." + std::to_string(slots - 1);
    }
    sensor.slot = static_cast<int>(slot);
    // The slot is consumed here, so it is named as a key to skip; otherwise the record builder
    // would report it as unknown.
    std::string error = SimBuildSensorRecord(pairs, sensor.record, &sensor.script, {"slot"});
    if (!error.empty()) {
        return error;
    }
    if (SimPairValue(pairs, "serial") == nullptr) {
        // Slots stay below 100, so the default serial differs for each slot and address: slot 5 of
        // controller 2 gives S205. The longest, S24763, fits the 8 characters of the field.
        SimSetField(sensor.record.serial, 8, "S" + std::to_string(c.address * 100 + slot));
    }
    for (const auto& other : c.sensors) {
        if (other.slot == sensor.slot) {
            return "sensor slot " + *slotText + " used twice";
        }
    }
    c.sensors.push_back(sensor);
    return "";
}

std::string SimScenarioParser::ParseRelay(const Pairs& pairs) {
    SimRelayConfig relay;
    relay.record = SimEmptyRelayRecord();
    uint32_t number = 0;
    const std::string* numberText = SimPairValue(pairs, "number");
    if (numberText == nullptr || !SimParseUnsigned(*numberText, 247, number) || number == 0) {
        return "relay needs number=1..247";
    }
    // The text counts relays from 1, the configuration from 0.
    relay.index = static_cast<int>(number) - 1;
    // Set before the loop so that a serial key in the line replaces it. Relay 7 on controller 2
    // gets R2007, and the largest, R247247, still fits in 8 characters.
    SimSetField(relay.record.serial, 8, "R" + std::to_string(Current()->address * 1000 + number));
    for (const auto& [key, v] : pairs) {
        if (key == "serial" || key == "name") {
            if (v.size() > 8) {
                return key + " longer than 8 characters";
            }
            SimSetField(key == "serial" ? relay.record.serial : relay.record.name, 8, v);
        } else if (key == "condition") {
            if (!SimParseCondition(v, relay.condition)) {
                // The relay is a local until the push_back below, so an error here adds nothing to
                // the controller.
                return SimBadValue(key, v);
            }
        } else if (key != "number") {
            return "unknown key '" + key + "' for relay";
        }
    }
    Current()->relays.push_back(relay);
    return "";
}

std::string SimScenarioParser::ParseDevice(const Pairs& pairs) {
    SimBusDevice device;
    const std::string* kind = SimPairValue(pairs, "kind");
    const std::string* bus = SimPairValue(pairs, "bus");
    uint32_t address = 0;
    if (kind == nullptr || (*kind != "sensor" && *kind != "relay")) {
        return "device needs kind=sensor or kind=relay";
    }
    if (bus == nullptr || !SimParseUnsigned(*bus, 247, address) || address == 0) {
        return "device needs bus=1..247";
    }
    device.isSensor = *kind == "sensor";
    device.busAddress = static_cast<uint8_t>(address);
    // N marks the default serial of a device on the bus, as S and R do for installed sensors and
    // relays: address 12 under controller 1 gives N1012.
    std::string serial = "N" + std::to_string(Current()->address * 1000 + address);
    if (const std::string* s = SimPairValue(pairs, "serial")) {
        serial = *s;
    }
    if (serial.size() > 8) {
        return "serial longer than 8 characters";
    }
    if (device.isSensor) {
        // Without a script the builder refuses reading keys such as base or noise, so a waiting
        // device takes record keys only.
        std::string error = SimBuildSensorRecord(pairs, device.sensor, nullptr, {"kind", "bus"});
        if (!error.empty()) {
            return error;
        }
        // Written after the build, because the builder replaces the whole record with the defaults
        // of the gas and would wipe a serial set earlier.
        SimSetField(device.sensor.serial, 8, serial);
    } else {
        device.relay = SimEmptyRelayRecord();
        SimSetField(device.relay.serial, 8, serial);
        // The values were read above, so this loop only looks for keys that a relay device does
        // not have, such as cas.
        for (const auto& [key, v] : pairs) {
            if (key != "kind" && key != "bus" && key != "serial") {
                return "unknown key '" + key + "' for a relay device";
            }
        }
    }
    Current()->devices.push_back(device);
    return "";
}

std::string SimScenarioParser::ParseTiming(const Pairs& pairs) {
    SimTiming& t = Current()->timing;
    // Maps each key to a member pointer, so that the loop below can write to the matching field of
    // whichever controller is current.
    static const std::map<std::string, uint32_t SimTiming::*> kKeys = {
        {"command-ms", &SimTiming::commandMs},
        {"search-ms", &SimTiming::searchMs},
        {"stop-ms", &SimTiming::stopMs},
        {"journal-period", &SimTiming::meJournalPeriodSec},
        {"login-timeout", &SimTiming::loginTimeoutSec},
    };
    for (const auto& [key, v] : pairs) {
        auto it = kKeys.find(key);
        if (it == kKeys.end()) {
            return "unknown key '" + key + "' for timing";
        }
        // One limit of 86400000 applies to all the keys, which is a day for those counted in
        // milliseconds. The seconds fields accept the same number.
        if (!SimParseUnsigned(v, 24u * 3600 * 1000, t.*(it->second))) {
            return SimBadValue(key, v);
        }
    }
    return "";
}

std::string SimScenarioParser::ParseFault(const std::vector<std::string>& words) {
    if (words.size() < 2) {
        return "fault needs a kind";
    }
    SimFaults& f = Current()->faults;
    const std::string& kind = words[1];
    Pairs pairs;
    std::string error;
    if (!SplitPairs(words, 2, pairs, error)) {
        return error;
    }
    // All values are parsed before the kind is looked at, so a malformed number is reported even
    // when the kind is unknown. If a key is repeated, the last value stays.
    std::map<std::string, uint32_t> values;
    for (const auto& [key, v] : pairs) {
        uint32_t u = 0;
        if (!SimParseUnsigned(v, 0xFFFFFFFFu, u)) {
            return SimBadValue(key, v);
        }
        values[key] = u;
    }
    // Reads a value and removes it, so whatever is left in the map at the end was not wanted by
    // this kind of fault. The map must therefore not be read in any other way.
    auto take = [&](const char* key, uint32_t fallback) {
        auto it = values.find(key);
        uint32_t v = it == values.end() ? fallback : it->second;
        values.erase(key);
        return v;
    };
    if (kind == "silent") {
        f.silent = true;
    } else if (kind == "foreign") {
        f.foreignSignature = true;
        f.foreignValue = take("value", f.foreignValue);
    } else if (kind == "exception") {
        SimExceptionRange range;
        range.code = static_cast<uint8_t>(take("code", 2));
        range.first = static_cast<uint16_t>(take("first", 0));
        // Falls back to `first`, so first=16 alone covers just 16, and a line with neither key
        // covers only 0. `first` has to be taken before this line.
        range.last = static_cast<uint16_t>(take("last", range.first));
        if (range.code == 0 || range.last < range.first) {
            return "exception fault needs code>0 and first<=last";
        }
        f.exceptions.push_back(range);
    } else if (kind == "bad-crc") {
        f.badCrcAnswers = static_cast<int>(take("count", 1));
    } else if (kind == "split") {
        f.splitPieces = static_cast<int>(take("pieces", 2));
    } else if (kind == "trickle") {
        f.trickleMs = take("ms", 4000);
    } else if (kind == "delay") {
        f.delayMs = take("ms", 100);
    } else if (kind == "drop") {
        f.dropConnections = static_cast<int>(take("count", 1));
    } else if (kind == "busy") {
        f.busyCode = static_cast<uint8_t>(take("code", 6));
        f.busyAnswers = static_cast<int>(take("count", 1));
        if (f.busyCode != 5 && f.busyCode != 6) {
            return "busy fault code must be 5 or 6";
        }
    } else {
        return "unknown fault '" + kind + "'";
    }
    // A leftover key is one that no take call asked for. The kind silent takes none, so any key on
    // its line ends up here.
    if (!values.empty()) {
        return "unknown key '" + values.begin()->first + "' for fault " + kind;
    }
    return "";
}

SimScenarioResult SimParseScenario(const std::string& text) {
    return SimScenarioParser().Parse(text);
}

SimScenarioResult SimLoadScenarioFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        SimScenarioResult result;
        result.error = "cannot open scenario file '" + path + "'";
        return result;
    }
    std::stringstream text;
    // An empty file leaves the text empty, and the parser then reports that there is no
    // controller.
    text << file.rdbuf();
    return SimParseScenario(text.str());
}

void SimBuildPlant(SimPlant& plant, const SimScenario& scenario) {
    // Controllers are added in the order of the text. The result's `ok` is not visible here, and a
    // failed parse brings an empty list that adds nothing.
    for (const SimControllerConfig& config : scenario.controllers) {
        plant.AddController(config);
    }
}

}  // namespace tavrin
