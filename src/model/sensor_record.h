#pragma once

#include <cstddef>
#include <cstdint>

#include "model/wire_layout.h"

namespace tavrin {

inline constexpr int kMaxSensorSlots = 64;
inline constexpr uint32_t kNoRelay = 1023;  // 10-bit relay reference meaning "none"

// Bits of SensorRecord::flags.
enum SensorFlag : uint32_t {
    kSensorThreshold1Lower = 1u << 0,
    kSensorSoundThreshold1 = 1u << 1,
    kSensorSoundThreshold2 = 1u << 2,
    kSensorPassive = 1u << 31,
};

// One sensor slot as the controller stores it: 64 bytes on model 2, 68 on model 3. In the
// station it is always held as 68 bytes; on model 2 `extension` is all 0xFF.
#pragma pack(push, 1)
struct SensorRecord {
    char serial[8];
    char cas[16];
    char unitCode[8];
    char name[8];
    uint32_t calibrationDate;
    float range;
    float threshold1;
    float threshold2;
    uint32_t relayLinks;  // bits 0-9 threshold 1 relay, 10-19 threshold 2 relay, 20-29 fault relay
    uint32_t flags;
    float extension;  // model 3: lower measuring limit

    bool IsEmpty() const { return static_cast<uint8_t>(serial[0]) == 0xFF; }
    uint32_t Threshold1Relay() const { return relayLinks & 0x3FF; }
    uint32_t Threshold2Relay() const { return (relayLinks >> 10) & 0x3FF; }
    uint32_t FaultRelay() const { return (relayLinks >> 20) & 0x3FF; }
    bool IsPassive() const { return (flags & kSensorPassive) != 0; }
};
#pragma pack(pop)

inline constexpr size_t kSensorRecordSize64 = 64;
inline constexpr size_t kSensorRecordSize68 = 68;

static_assert(sizeof(SensorRecord) == 68);
static_assert(offsetof(SensorRecord, serial) == 0);
static_assert(offsetof(SensorRecord, cas) == 8);
static_assert(offsetof(SensorRecord, unitCode) == 24);
static_assert(offsetof(SensorRecord, name) == 32);
static_assert(offsetof(SensorRecord, calibrationDate) == 40);
static_assert(offsetof(SensorRecord, range) == 44);
static_assert(offsetof(SensorRecord, threshold1) == 48);
static_assert(offsetof(SensorRecord, threshold2) == 52);
static_assert(offsetof(SensorRecord, relayLinks) == 56);
static_assert(offsetof(SensorRecord, flags) == 60);
static_assert(offsetof(SensorRecord, extension) == 64);

}  // namespace tavrin
