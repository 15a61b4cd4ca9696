/*
 * Names what can be asked of a controller: a code for the whole operation, a request for one
 * exchange of it, and flag bits for the clearing operations. The two enums number different
 * things, so their values must not be mixed. Code and flags also decide how the image changes once
 * the operation has succeeded.
 */
#pragma once

#include <cstdint>

namespace tavrin {

// Operation codes of OperationState::pendingOperation.
enum DeviceOperation : uint32_t {
    kOpNone = 0,
    kOpToggleMeasurement = 1,
    kOpSetClock = 2,
    kOpSetNetworkPassword = 3,
    kOpWriteSensorRecord = 5,
    // Last of the codes applied to the image as direct writes; higher ones are applied as mailbox
    // commands, so the numeric order matters.
    kOpWriteRelayRecord = 6,
    kOpToggleSensorPassive = 7,
    kOpChangeSensorAddress = 8,
    kOpRemoveSensor = 9,
    kOpChangeRelayAddress = 10,
    kOpRemoveRelay = 11,
    kOpClearLists = 12,
    kOpResetRelays = 13,
    kOpNewNetwork = 14,
    kOpSearchDevices = 15,
    kOpReadFoundDevices = 16,
    kOpReassignFoundDevice = 17,
    kOpInsertSensor = 19,
    kOpInsertRelay = 20,
    kOpClearJournals = 21,
    kOpCalibrateSensor = 22,
};

// One exchange of an operation.
enum class OperationRequestKind : uint8_t {
    kLogin = 0,
    kLogout = 1,
    kMeasurementControl = 3,
    kClockWrite = 4,
    kNetworkPasswordWrite = 5,
    kSensorRecordWrite = 7,
    kRelayRecordWrite = 8,
    kCommand = 9,
    kCommandStatus = 10,
    kFoundBitmapRead = 11,
    kScratchSensorRead = 12,
    kScratchRelayRead = 13,
    kScratchSensorWrite = 14,
    kScratchRelayWrite = 15,
};

struct OperationRequest {
    OperationRequestKind kind = OperationRequestKind::kLogin;
    uint16_t command = 0;  // kCommand only
    uint16_t param1 = 0;
    uint16_t param2 = 0;
};

// Flags of the clear-lists and clear-journals operations.
inline constexpr uint32_t kClearSensors = 1u << 0;
inline constexpr uint32_t kClearRelays = 1u << 1;
inline constexpr uint32_t kClearPassiveSensors = 1u << 2;
inline constexpr uint32_t kClearLinks = 1u << 3;

// Bits 0 to 2 are used again here, so a mask has a meaning only together with its operation code.
inline constexpr uint32_t kClearEventJournal = 1u << 0;
inline constexpr uint32_t kClearThresholdJournal = 1u << 1;
inline constexpr uint32_t kClearMeasurementJournal = 1u << 2;

}  // namespace tavrin
