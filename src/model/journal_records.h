#pragma once

#include <cstddef>
#include <cstdint>

#include "model/wire_layout.h"

namespace tavrin {

// Event class bits of ControllerJournalRecord::classBits.
enum JournalClassBit : uint16_t {
    kJournalPowerOn = 1u << 0,
    kJournalPowerOff = 1u << 1,
    kJournalThreshold = 1u << 2,
    kJournalSensorAnswer = 1u << 3,
    kJournalRelayAnswer = 1u << 4,
    kJournalSensorFault = 1u << 5,
    kJournalRelayFault = 1u << 6,
    kJournalSettingChanged = 1u << 7,
    kJournalNewSensor = 1u << 8,
    kJournalNewRelay = 1u << 9,
    kJournalConfigChanged = 1u << 10,
    kJournalMeasurement = 1u << 11,
};

// A record of the event and threshold journals (16 bytes on the wire).
#pragma pack(push, 1)
struct ControllerJournalRecord {
    uint32_t time;
    uint16_t classBits;
    uint16_t device;
    uint32_t param1;
    uint32_t param2;
};

inline constexpr int kMeJournalReadings = 14;

// A record of the measurement journal (64 bytes on the wire): readings of fourteen
// consecutive slots from firstSlot on; all-0xFF means no reading.
struct ControllerMeJournalRecord {
    uint32_t time;
    uint32_t firstSlot;
    float readings[kMeJournalReadings];
};
#pragma pack(pop)

static_assert(sizeof(ControllerJournalRecord) == 16);
static_assert(offsetof(ControllerJournalRecord, time) == 0);
static_assert(offsetof(ControllerJournalRecord, classBits) == 4);
static_assert(offsetof(ControllerJournalRecord, device) == 6);
static_assert(offsetof(ControllerJournalRecord, param1) == 8);
static_assert(offsetof(ControllerJournalRecord, param2) == 12);

static_assert(sizeof(ControllerMeJournalRecord) == 64);
static_assert(offsetof(ControllerMeJournalRecord, time) == 0);
static_assert(offsetof(ControllerMeJournalRecord, firstSlot) == 4);
static_assert(offsetof(ControllerMeJournalRecord, readings) == 8);

}  // namespace tavrin
