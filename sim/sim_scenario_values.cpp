/*
 * Converts single words of a scenario into numbers, flags and enum values. The parsers return
 * false on bad text and leave the wording of the error to the caller; most write their output only
 * on success. SimFloatFieldValue is the counterpart of SimParseThreshold and turns its -1 into the
 * unset pattern of a record.
 */
#include "sim_scenario_values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tavrin {

bool SimParseUnsigned(const std::string& text, uint32_t max, uint32_t& out) {
    // strtoull would accept a minus and wrap the number around, so signs are refused up front.
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    // Base 0 lets the prefix choose the base: 0x10 is 16, 10 is 10 and 010 is octal 8.
    unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || value > max) {
        return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

bool SimParseFloat(const std::string& text, float& out) {
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    float value = std::strtof(text.c_str(), &end);
    // strtof accepts "inf" and "nan" without an error, hence the test for a finite value. Trailing
    // text, as in 5ppm, fails on `end`.
    if (errno != 0 || *end != '\0' || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

bool SimParseBool(const std::string& text, bool& out) {
    if (text == "1" || text == "yes" || text == "on") {
        out = true;
        return true;
    }
    if (text == "0" || text == "no" || text == "off") {
        out = false;
        return true;
    }
    return false;
}

bool SimParseThreshold(const std::string& text, float& out) {
    if (text == "none") {
        out = -1.0f;
        return true;
    }
    return SimParseFloat(text, out);
}

bool SimParseRelayReference(const std::string& text, uint32_t& out) {
    if (text == "none") {
        out = 1023;
        return true;
    }
    uint32_t number = 0;
    if (!text.empty() && text[0] == 'i') {
        if (!SimParseUnsigned(text.substr(1), 767, number) || number == 0) {
            return false;
        }
        // References with an i are placed after the plain ones, which end at 247: i1 becomes 256
        // and i767 becomes 1022, just below the 1023 used for none.
        out = 255 + number;
        return true;
    }
    if (!SimParseUnsigned(text, 247, number) || number == 0) {
        return false;
    }
    out = number;
    return true;
}

bool SimParseCondition(const std::string& text, SimCondition& out) {
    static const struct {
        const char* name;
        SimCondition condition;
    } kNames[] = {
        {"normal", SimCondition::kNormal},      {"not-answering", SimCondition::kNotAnswering},
        {"faulty", SimCondition::kFaulty},      {"overflow", SimCondition::kOverflow},
        {"short", SimCondition::kShortCircuit},
    };
    for (const auto& entry : kNames) {
        if (text == entry.name) {
            out = entry.condition;
            return true;
        }
    }
    return false;
}

bool SimParseSound(const std::string& text, uint32_t& flags) {
    static const struct {
        const char* name;
        uint32_t flags;
    } kSounds[] = {{"none", 0},
                   {"1", kSensorSoundThreshold1},
                   {"2", kSensorSoundThreshold2},
                   {"1,2", kSensorSoundThreshold1 | kSensorSoundThreshold2}};
    for (const auto& entry : kSounds) {
        if (text == entry.name) {
            flags = entry.flags;
            return true;
        }
    }
    return false;
}

bool SimParseEpisode(const std::string& text, uint32_t& period, uint32_t& duration,
                     std::string& third) {
    size_t a = text.find('/');
    // 3600/60/5 splits into period 3600, duration 60 and third part 5. If the first slash is
    // missing, `b` takes over npos, so one test covers both.
    size_t b = a == std::string::npos ? a : text.find('/', a + 1);
    if (b == std::string::npos) {
        return false;
    }
    third = text.substr(b + 1);
    // A zero period is refused, a zero duration is not. The outputs may be partly written when
    // this returns false.
    return SimParseUnsigned(text.substr(0, a), 1u << 30, period) &&
           SimParseUnsigned(text.substr(a + 1, b - a - 1), 1u << 30, duration) && period > 0 &&
           duration <= period && !third.empty();
}

float SimFloatFieldValue(float value) {
    if (value != -1.0f) {
        return value;
    }
    float unset;
    // All bits set is a NaN, which compares unequal even to itself, so the unset value cannot be
    // found with ==.
    std::memset(&unset, 0xFF, sizeof unset);
    return unset;
}

}  // namespace tavrin
