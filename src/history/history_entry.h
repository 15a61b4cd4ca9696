#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace tavrin {

// What a station journal entry is about; the journal window filters by it.
enum class HistoryKind : int32_t {
    kAlarm = 1,
    kOperation = 2,
    kStation = 3,
};

// What happened. The numbers are stored in the database: never renumber them.
enum class HistoryEvent : int32_t {
    kAlarmAppeared = 1,
    kAlarmWent = 2,
    kBeepSilenced = 3,
    kAlarmsAcknowledged = 4,
    kOperationStarted = 10,
    kOperationEnded = 11,
    kMeasurementStopped = 12,
    kMeasurementStarted = 13,
    kStationStarted = 20,
    kStationEnded = 21,
    kSettingsChanged = 22,
    kJournalReplaced = 23,       // the journal's file was damaged, kept aside and started anew
    kEntriesLost = 24,           // entries or readings that could not be written, and their period
    kRecordingInterrupted = 25,  // a recording file could not be written for a while
};

HistoryKind KindOf(HistoryEvent event);

// How an alarm went (a went entry): seen to clear, or found gone only at the first read after
// the station had lost sight of it. Stored in the database: never renumber.
enum class AlarmClearance : int32_t {
    kSeen = 0,
    kAfterLinkLoss = 1,      // gone while the controller's link was lost
    kAfterRestart = 2,       // gone while the station was stopped
    kControllerRemoved = 3,  // its controller is no longer in the settings
};

// The words a went entry's text carries after the alarm's own; empty for kSeen.
const char* AlarmClearanceText(AlarmClearance clearance);

// One line of the station journal. Times are seconds since 1970 UTC.
struct HistoryEntry {
    int64_t id = 0;  // given by the store when the entry is appended
    int64_t time = 0;
    HistoryEvent event = HistoryEvent::kStationStarted;
    uint8_t address = 0;  // 0: about the station, not a controller
    std::string title;    // the controller's title at that moment
    int32_t alarmType = 0;
    int32_t deviceKind = 0;
    int32_t device = 0;
    std::string text;    // the strip's text, the operation in words, the reason
    std::string user;    // the desktop user's login name, where an operator acted
    int64_t origin = 0;  // a went alarm or an operation's end: the entry it closes
    // Alarm entries: when the operator acknowledged it (filled when read back).
    bool acknowledged = false;
    int64_t acknowledgedTime = 0;
    std::string acknowledgedBy;
    // Appeared alarms read back: when the alarm went.
    std::optional<int64_t> goneTime;
    // Went alarms: how it went.
    AlarmClearance clearance = AlarmClearance::kSeen;

    HistoryKind Kind() const { return KindOf(event); }
};

// Which entries a reader wants: a closed period and, optionally, one controller and some
// kinds.
struct HistoryFilter {
    int64_t from = std::numeric_limits<int64_t>::min();
    int64_t to = std::numeric_limits<int64_t>::max();
    std::optional<uint8_t> address;
    bool alarms = true;
    bool operations = true;
    bool station = true;
    bool unacknowledgedOnly = false;
};

}  // namespace tavrin
