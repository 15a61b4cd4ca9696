#pragma once

#include <cstdint>

namespace tavrin {

// What a controller said it is when probed.
enum ControllerModel : uint32_t {
    kModelUnknown = 0,  // not yet identified
    kModelForeign = 1,  // another signature, or the probe was refused
    kModel64 = 2,       // 64 sensor slots, 64-byte records, 16 built-in relays
    kModel8 = 3,        // 8 sensor slots, 68-byte records, 17 built-in relays, paged journals
};

inline constexpr uint32_t kSignatureModel64 = 0x37A78C5A;
inline constexpr uint32_t kSignatureModel8 = 0x9CD859D0;

// A firmware number above this keeps a measurement journal.
inline constexpr uint32_t kLastFirmwareWithoutMeJournal = 0x10001;

// Controller status word.
enum ControllerStatusBit : uint16_t {
    kStatusMeasurementRunning = 1u << 0,
    kStatusSensorTableChanged = 1u << 1,
    kStatusRelayTableChanged = 1u << 2,
    kStatusDisplayBoard = 1u << 3,
    kStatusMeasurementStopping = 1u << 4,
};

// Sensor status byte; bits 6 and 7 mean different things per model.
enum SensorStatusBit : uint8_t {
    kSensorNotAnswering = 1u << 0,
    kSensorFaulty = 1u << 1,
    kSensorReadingValid = 1u << 2,
    kSensorThreshold1 = 1u << 4,
    kSensorThreshold2 = 1u << 5,
    kSensorOverflowOrNewSerial = 1u << 6,  // model 3: overflow; model 2: new serial number
    kSensorShortOrNewSensor = 1u << 7,     // model 3: short circuit; model 2: new sensor
};

enum RelayStatusBit : uint8_t {
    kRelayNotAnswering = 1u << 0,
    kRelayFaulty = 1u << 1,
    kRelayStateKnown = 1u << 2,
    kRelaySwitchedOn = 1u << 3,
};

}  // namespace tavrin
