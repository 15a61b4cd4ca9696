#pragma once

#include <cstdint>
#include <string>

namespace tavrin {

// AlarmType: the condition an alarm stands for. 4 is not used by any condition.
enum AlarmType : int32_t {
    kAlarmNone = 0,
    kAlarmCannotConnect = 1,
    kAlarmForeignDevice = 2,
    kAlarmConnectionLost = 3,
    kAlarmNotAnswering = 5,
    kAlarmFaulty = 6,
    kAlarmThreshold1 = 7,
    kAlarmThreshold2 = 8,
    kAlarmOverflow = 9,
    kAlarmShortCircuit = 10,
};

// AlarmKind: what the alarm is about.
enum AlarmKind : int32_t {
    kAlarmKindController = 0,
    kAlarmKindSensor = 1,
    kAlarmKindRelay = 2,
};

// One present alarm condition. `device` is the sensor number (1..63, 65), the relay number
// (1..247), or 0 for the controller itself.
struct AlarmMessage {
    int32_t type = kAlarmNone;
    uint8_t address = 0;
    int32_t kind = kAlarmKindController;
    uint8_t device = 0;
    std::string text;

    // The same condition of the same device; the text does not take part.
    bool operator==(const AlarmMessage& other) const {
        return type == other.type && address == other.address && kind == other.kind &&
               device == other.device;
    }
};

// Shown when no text fits the type and kind, or the name or label is missing.
inline constexpr const char* kNoAlarmDescription = "can't make description string";

// The operator's text of an alarm: the controller name, and for sensor and relay alarms the
// device label as the second argument.
std::string FormatAlarmText(int32_t type, const std::string& controllerName, int32_t kind,
                            const std::string& label);

}  // namespace tavrin
