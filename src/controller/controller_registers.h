#pragma once

#include <cstdint>

namespace tavrin {

// The controller's register map. Tables are addressed by element index: the address is the
// base plus the first index, the count covers every element asked for.
namespace reg {
inline constexpr uint16_t kSignature = 0x3110;
inline constexpr uint16_t kFirmwareNumber = 0x3114;
inline constexpr uint16_t kFirmwareText = 0x3116;
inline constexpr uint16_t kClock = 0x0800;
inline constexpr uint16_t kStatus = 0x3200;  // read: status word; write: measurement control
inline constexpr uint16_t kSensorRecords = 0x1000;
inline constexpr uint16_t kRelayRecords = 0x1080;
inline constexpr uint16_t kSensorStatus = 0x1200;
inline constexpr uint16_t kSensorValues = 0x1280;
inline constexpr uint16_t kRelayStatus = 0x1400;
inline constexpr uint16_t kBuiltInRelays = 0x1500;
inline constexpr uint16_t kJournalPointers = 0x4000;
inline constexpr uint16_t kJournalPage = 0x4002;
inline constexpr uint16_t kEventJournal = 0x4004;
inline constexpr uint16_t kThresholdJournal = 0x5004;
inline constexpr uint16_t kMeasurementJournal = 0x7004;
inline constexpr uint16_t kAccess = 0x090E;
inline constexpr uint16_t kNetworkPassword = 0x3100;
inline constexpr uint16_t kCommandMailbox = 0x3202;  // write: command; read: command status
inline constexpr uint16_t kScratchSensor = 0x3204;
inline constexpr uint16_t kScratchRelay = 0x3206;
inline constexpr uint16_t kFoundBitmap = 0x3208;
}  // namespace reg

// Codes written to the command mailbox.
enum ControllerCommand : uint16_t {
    kCmdToggleSensorPassive = 1,
    kCmdRemoveSensor = 2,
    kCmdChangeSensorAddress = 3,
    kCmdRemoveRelay = 4,
    kCmdChangeRelayAddress = 5,
    kCmdClearLists = 6,
    kCmdReadFoundSensor = 7,
    kCmdReadFoundRelay = 8,
    kCmdReaddressFoundDevice = 9,
    kCmdSearchSensors = 11,
    kCmdSearchRelays = 12,
    kCmdAbortSearch = 13,
    kCmdResetRelays = 14,
    kCmdNewNetwork = 15,
    kCmdInsertSensor = 16,
    kCmdInsertRelay = 17,
    kCmdNewNetworkKeepLinks = 18,
    kCmdClearJournals = 20,
    kCmdCalibrateSensor = 32,
};

// What the command status register says about the last mailbox command.
struct CommandStatus {
    enum State : uint8_t { kRunning = 0, kProgress = 1, kFinished = 2, kAborted = 3 };
    uint8_t state = kRunning;  // any value above 3 is a failed finish
    uint8_t value = 0;         // percent while kProgress; success (non-zero) when kFinished

    bool IsRunning() const { return state == kRunning || state == kProgress; }
    bool IsAborted() const { return state == kAborted; }
    bool Succeeded() const { return state == kFinished && value != 0; }
};

}  // namespace tavrin
