/*
 * Builds sensor records from the key=value pairs of a scenario line. SimBuildSensorRecord looks up
 * the gas by its cas key, fills the record with the defaults of that gas and then applies the
 * other keys over them in order. Each key is offered to the record first and, if a script was
 * passed, to the script next. Both appliers answer with an empty string, an error text or "?" for
 * a key they do not know, and only the builder turns "?" into an error.
 */
#include "sim_scenario_records.h"

#include <algorithm>

#include "model/gas_preset_table.h"
#include "sim_scenario_values.h"

namespace tavrin {

std::string SimBadValue(const std::string& key, const std::string& value) {
    return "bad value '" + value + "' for " + key;
}

namespace {

constexpr uint32_t kDefaultCalibration = 1672531200;  // 2023-01-01

// Fields shared by installed sensors and sensors waiting on the bus.
SensorRecord SensorDefaults(const GasPreset& gas, const std::string& cas) {
    SensorRecord r = SimEmptySensorRecord();
    SimSetField(r.serial, sizeof r.serial, "");
    SimSetField(r.cas, sizeof r.cas, cas);
    SimSetField(r.unitCode, sizeof r.unitCode, std::string(gas.unitCode));
    r.calibrationDate = kDefaultCalibration;
    r.range = SimFloatFieldValue(gas.range);
    r.threshold1 = SimFloatFieldValue(gas.threshold1);
    r.threshold2 = SimFloatFieldValue(gas.threshold2);
    // Three relay references share one word, 10 bits each: threshold 1 from bit 0, threshold 2
    // from bit 10 and the fault relay from bit 20. All three start out unlinked.
    r.relayLinks = kNoRelay | (kNoRelay << 10) | (kNoRelay << 20);
    r.flags = gas.threshold1Lower ? uint32_t{kSensorThreshold1Lower} : 0u;
    return r;
}

void SetLink(SensorRecord& r, int shift, uint32_t reference) {
    // Clears the old 10 bits before setting the new ones, since a plain OR would mix the two
    // references. `reference` must fit in 10 bits or it would spill into the next link;
    // SimParseRelayReference yields at most 1023.
    r.relayLinks = (r.relayLinks & ~(0x3FFu << shift)) | (reference << shift);
}

// Applies one key of a sensor record; "" when done, an error, or "?" when not a record key.
std::string ApplySensorKey(SensorRecord& r, const std::string& key, const std::string& v) {
    float f = 0;
    uint32_t u = 0;
    bool b = false;
    if (key == "serial" || key == "name" || key == "unit") {
        if (v.size() > 8) {
            return key + " longer than 8 characters";
        }
        char* field = key == "serial" ? r.serial : key == "name" ? r.name : r.unitCode;
        // All three fields hold 8 characters, which the check above relies on.
        SimSetField(field, 8, v);
        return "";
    }
    if (key == "range" || key == "t1" || key == "t2" || key == "lower-limit") {
        if (!SimParseThreshold(v, f)) {
            return SimBadValue(key, v);
        }
        // Turns the -1 that stands for "none" into the unset bit pattern that the record uses.
        const float value = SimFloatFieldValue(f);
        if (key == "range") {
            r.range = value;
        } else if (key == "t1") {
            r.threshold1 = value;
        } else if (key == "t2") {
            r.threshold2 = value;
        } else {
            r.extension = value;
        }
        return "";
    }
    if (key == "relay1" || key == "relay2" || key == "fault-relay") {
        if (!SimParseRelayReference(v, u)) {
            return SimBadValue(key, v);
        }
        SetLink(r, key == "relay1" ? 0 : key == "relay2" ? 10 : 20, u);
        return "";
    }
    if (key == "lower" || key == "passive") {
        if (!SimParseBool(v, b)) {
            return SimBadValue(key, v);
        }
        uint32_t bit = key == "lower" ? kSensorThreshold1Lower : kSensorPassive;
        // Clearing matters as well as setting: lower=no removes the flag that the gas defaults may
        // have set.
        r.flags = b ? (r.flags | bit) : (r.flags & ~bit);
        return "";
    }
    if (key == "sound") {
        if (!SimParseSound(v, u)) {
            return SimBadValue(key, v);
        }
        // Both sound bits are replaced together, so sound=2 also switches off the sound of
        // threshold 1.
        r.flags = (r.flags & ~(kSensorSoundThreshold1 | kSensorSoundThreshold2)) | u;
        return "";
    }
    if (key == "calibrated") {
        if (!SimParseUnsigned(v, 0xFFFFFFFFu, u)) {
            return SimBadValue(key, v);
        }
        r.calibrationDate = u;
        return "";
    }
    return "?";
}

std::string ApplyScriptKey(SimSensorScript& s, const std::string& key, const std::string& v) {
    std::string third;
    if (key == "base" || key == "noise") {
        return SimParseFloat(v, key == "base" ? s.base : s.noise) ? "" : SimBadValue(key, v);
    }
    if (key == "condition") {
        return SimParseCondition(v, s.condition) ? "" : SimBadValue(key, v);
    }
    if (key == "excursion") {
        // The third part comes back as text because its type differs: a number here, a condition
        // for a fault. Period and duration may already be stored when it fails, so the script is
        // usable only after an empty result.
        bool ok = SimParseEpisode(v, s.excursionPeriod, s.excursionDuration, third) &&
                  SimParseFloat(third, s.excursionPeak);
        return ok ? "" : SimBadValue(key, v) + " (expected PERIOD/DURATION/PEAK)";
    }
    if (key == "fault") {
        bool ok = SimParseEpisode(v, s.faultPeriod, s.faultDuration, third) &&
                  SimParseCondition(third, s.faultKind);
        return ok ? "" : SimBadValue(key, v) + " (expected PERIOD/DURATION/CONDITION)";
    }
    return "?";
}

}  // namespace

// With a repeated key the first pair wins, while loops over the pairs let the last one win. The
// pointer is valid as long as `pairs` is left unchanged.
const std::string* SimPairValue(const SimPairs& pairs, const std::string& key) {
    for (const auto& pair : pairs) {
        if (pair.first == key) {
            return &pair.second;
        }
    }
    return nullptr;
}

// A sensor record from a line: cas first (it brings the defaults), then the other keys.
std::string SimBuildSensorRecord(const SimPairs& pairs, SensorRecord& record,
                                 SimSensorScript* script, const std::vector<std::string>& skip) {
    const std::string* cas = SimPairValue(pairs, "cas");
    if (cas == nullptr) {
        return "missing cas";
    }
    const GasPreset* gas = FindGasPreset(*cas);
    if (gas == nullptr) {
        return "unknown CAS '" + *cas + "'";
    }
    // Overwrites the whole record, so it has to come before any other key is applied. This is why
    // cas may stand anywhere in the line.
    record = SensorDefaults(*gas, *cas);
    if (script != nullptr) {
        float t1 = gas->threshold1;
        // The default reading rests on the quiet side of the threshold. A gas that alarms at 10
        // when rising gets base 2 and noise 0.1; without a positive threshold, 5% of the range is
        // taken instead.
        script->base = gas->threshold1Lower ? 20.9f : (t1 > 0 ? t1 * 0.2f : gas->range * 0.05f);
        script->noise = script->base * 0.05f;
    }
    for (const auto& [key, value] : pairs) {
        if (key == "cas" || std::find(skip.begin(), skip.end(), key) != skip.end()) {
            continue;
        }
        std::string error = ApplySensorKey(record, key, value);
        // The script sees only keys that the record did not know, so a record key takes precedence
        // if a name is ever used in both.
        if (error == "?" && script != nullptr) {
            error = ApplyScriptKey(*script, key, value);
        }
        if (error == "?") {
            return "unknown key '" + key + "'";
        }
        if (!error.empty()) {
            return error;
        }
    }
    return "";
}

}  // namespace tavrin
