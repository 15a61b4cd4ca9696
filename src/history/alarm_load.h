#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "history/sqlite_db.h"

namespace tavrin {

// An alarm as the journal's alarm entries name it: the controller, what it is about (the
// controller, a sensor or a relay, and the device's number) and its condition.
struct AlarmLoadIdentity {
    uint8_t address = 0;
    int32_t deviceKind = 0;
    int32_t device = 0;
    int32_t alarmType = 0;

    bool operator==(const AlarmLoadIdentity&) const = default;
    auto operator<=>(const AlarmLoadIdentity&) const = default;
};

// An alarm with the words its latest appeared entry in the period carried.
struct AlarmLoadAlarm {
    AlarmLoadIdentity identity;
    std::string title;  // the controller's title
    std::string text;
};

// More than kFloodAlarms alarms appeared within kWindowSeconds: the alarms of every such
// window that overlaps the next, from the first to the last.
struct AlarmFlood {
    int64_t start = 0;  // the first alarm's time
    int64_t end = 0;    // the last alarm's time
    int64_t count = 0;
};

struct FrequentAlarm {
    AlarmLoadAlarm alarm;
    int64_t count = 0;
};

// An alarm that appeared kChatterAlarms times or more within one minute.
struct ChatteringAlarm {
    AlarmLoadAlarm alarm;
    int64_t minutes = 0;     // separate minutes with kChatterAlarms or more, the earliest first
    int64_t worstCount = 0;  // the most it appeared within any one minute
};

// An alarm active more than a day within the period.
struct StandingAlarm {
    AlarmLoadAlarm alarm;
    int64_t entryId = 0;  // its appeared entry
    int64_t since = 0;
    int64_t seconds = 0;  // active until it went or, when still active then, until the period's end
    bool activeAtEnd = false;
};

// An alarm the operators shelved within the period.
struct ShelvedAlarmLoad {
    AlarmLoadAlarm alarm;
    int64_t times = 0;
    int64_t seconds = 0;  // shelved in all
};

enum class AlarmLoadStatus {
    kOk,
    kBadPeriod,   // from after to
    kUnreadable,  // the journal's file could not be read (the error says why)
};

// The alarm load of a period: how many alarms appeared and how they came, for the operators
// and whoever tunes the alarms. Alarms are counted by their appeared entries within the period.
struct AlarmLoad {
    static constexpr int64_t kWindowSeconds = 10 * 60;
    static constexpr int64_t kFloodAlarms = 10;  // a flood is more than this in a window
    static constexpr size_t kFrequentCount = 10;
    static constexpr int64_t kChatterSeconds = 60;
    static constexpr int64_t kChatterAlarms = 3;
    static constexpr int64_t kStandingSeconds = 24 * 60 * 60;

    AlarmLoadStatus status = AlarmLoadStatus::kOk;
    SqliteError error;
    int64_t from = 0;
    int64_t to = 0;

    int64_t alarms = 0;
    // Appeared entries that name no condition (written before alarms carried one): counted
    // among the alarms, but they cannot be told apart, so the frequent and chattering alarms
    // leave them out.
    int64_t withoutIdentity = 0;

    double averagePerWindow = 0;  // alarms per kWindowSeconds over the period
    int64_t worstWindowCount = 0;
    int64_t worstWindowStart = 0;  // its first alarm's time; 0 when there were no alarms

    std::vector<AlarmFlood> floods;           // earliest first
    std::vector<FrequentAlarm> frequent;      // most first; ties by identity
    std::vector<ChatteringAlarm> chattering;  // most minutes first; ties by identity
    std::vector<StandingAlarm> standing;      // longest first
    // Shelving is not journalled yet: its entries will fill this; until then it stays empty.
    std::vector<ShelvedAlarmLoad> shelved;

    // ack_time - time over the period's acknowledged alarms; none when none was.
    std::optional<double> medianAcknowledgeSeconds;
    int64_t acknowledged = 0;
    int64_t unacknowledged = 0;
};

// Reads the station journal's file on its own read-only connection and works out the alarm
// load of a closed period [from, to] (seconds since 1970 UTC). What SQLite answers by the time
// index it does; the rest is one pass over the period's appeared entries.
class AlarmLoadReport {
public:
    explicit AlarmLoadReport(std::filesystem::path file) : file_(std::move(file)) {}

    AlarmLoad Compute(int64_t from, int64_t to);

private:
    std::filesystem::path file_;
    std::optional<SqliteDb> db_;
};

// The report as CSV rows (UTF-8; CsvBytes makes the file's bytes): a title line for each
// section, local times as the station journal's export writes them, decimal commas.
std::vector<std::string> AlarmLoadCsvRows(const AlarmLoad& load);

}  // namespace tavrin
