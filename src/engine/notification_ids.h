#pragma once

#include <cstdint>

namespace tavrin {

// Notifications the Engine posts to registered windows. Where a controller is concerned,
// lParam carries its Modbus address in the low byte.
inline constexpr uint32_t NOTIFY_CONTROLLER_SEARCH = 4024;    // wParam 1 = ended; lParam percent
inline constexpr uint32_t NOTIFY_CONNECTING = 4025;           // connecting progress changed
inline constexpr uint32_t NOTIFY_JOURNAL_READING = 4026;      // journal reading progress changed
inline constexpr uint32_t NOTIFY_NEW_ALARM = 4034;            // always after NOTIFY_ALARMS_CHANGED
inline constexpr uint32_t NOTIFY_ALARMS_CHANGED = 4035;       // alarms added, removed or cleared
inline constexpr uint32_t NOTIFY_CONTROLLER_STATE = 4044;     // wParam 1 = connected, 0 = lost
inline constexpr uint32_t NOTIFY_CONTROLLER_DATA = 4045;      // data refreshed
inline constexpr uint32_t NOTIFY_EVENT_JOURNAL = 4046;        // new event journal records
inline constexpr uint32_t NOTIFY_SENSOR_TABLE = 4047;         // sensor table re-read or changed
inline constexpr uint32_t NOTIFY_RELAY_TABLE = 4048;          // relay table re-read or changed
inline constexpr uint32_t NOTIFY_INVALID_PASSWORD = 4049;     // password refused and erased
inline constexpr uint32_t NOTIFY_OPERATION_DONE = 4050;       // wParam 1 = success, 0 = failure
inline constexpr uint32_t NOTIFY_OPERATION_PROGRESS = 4051;   // wParam percent
inline constexpr uint32_t NOTIFY_OPERATION_CANCELLED = 4052;  // stopped after a cancel request
inline constexpr uint32_t NOTIFY_INSERTED_DEVICES = 4053;     // wParam 1 = lists set, 0 = cleared
inline constexpr uint32_t NOTIFY_THRESHOLD_JOURNAL = 4054;    // new threshold journal records
inline constexpr uint32_t NOTIFY_MEASUREMENT_JOURNAL = 4055;  // new measurement journal records

// The controller a notification concerns; receivers compare it with their own.
constexpr uint8_t NotifiedAddress(intptr_t lParam) {
    return static_cast<uint8_t>(lParam & 0xFF);
}

}  // namespace tavrin
