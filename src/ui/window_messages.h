#pragma once

#include <cstdint>

namespace tavrin {

// Messages between the station's own windows (posted, never sent).
inline constexpr uint32_t MSG_ACTIVATE_INSTANCE = 2024;     // a second start: show the frame
inline constexpr uint32_t MSG_TRAY_NOTIFY = 2025;           // tray icon callback
inline constexpr uint32_t MSG_TRAY_RESTORE = 2026;          // same as 2024
inline constexpr uint32_t MSG_FRAME_CLOSED = 2027;          // frame closed while polling runs
inline constexpr uint32_t MSG_EXIT_APPLICATION = 2028;      // end the program
inline constexpr uint32_t MSG_SHOW_SENSORS_PANEL = 2029;    // F11, panel settings
inline constexpr uint32_t MSG_SENSORS_PANEL_CLOSED = 2030;  // back to the frame
inline constexpr uint32_t MSG_CONNECTIONS_NOT_SET = 3024;   // frame to itself
inline constexpr uint32_t MSG_PORT_OPEN_FAILED = 3025;      // frame to itself
inline constexpr uint32_t MSG_CONTROLLER_SELECTED = 6024;   // selector to its view
inline constexpr uint32_t MSG_RESTART_APPLICATION = 6100;   // end, then start again
// Shows the station journal; wParam 1: at the alarms nobody acknowledged.
inline constexpr uint32_t MSG_SHOW_STATION_JOURNAL = 6101;

}  // namespace tavrin
