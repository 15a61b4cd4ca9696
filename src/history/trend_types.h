#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin {

// A sensor as the trend tables key it: the controller's Modbus address and the sensor number
// (1..63, 65). Packed as address * 100 + number, which stays within two bytes of a record
// and reads back plainly in the file (1205: controller 12, sensor 5).
struct SensorKey {
    uint8_t address = 0;
    uint8_t number = 0;

    int64_t Packed() const { return int64_t{address} * 100 + number; }
    static SensorKey FromPacked(int64_t packed) {
        return {static_cast<uint8_t>(packed / 100), static_cast<uint8_t>(packed % 100)};
    }
    auto operator<=>(const SensorKey&) const = default;
};

// A stored reading's state. The numbers are stored in the database: never renumber them.
enum class TrendState : uint8_t {
    kNormal = 0,
    kThreshold1 = 1,
    kThreshold2 = 2,
    kFaulty = 3,
    kNotAnswering = 4,
    kShortCircuit = 5,
    kOverflow = 6,
    kNewSensor = 7,
    kNewSerial = 8,
    kPassive = 9,
    kUnknown = 10,
    kNoLink = 11,          // the controller's link was lost
    kStationStopped = 12,  // the station stopped watching
    kFromJournal = 13,     // taken from the controller's measurement journal
};

// One reading as the store keeps it; no value marks a gap (a reader breaks the line there).
struct TrendReading {
    SensorKey sensor;
    int64_t timeMs = 0;  // since 1970 UTC
    std::optional<double> value;
    TrendState state = TrendState::kNormal;
};

inline constexpr int64_t kMsPerMinute = 60000;
// A sensor with a value has a reading stored at least this often: a stored reading holds
// until the next one, and never longer than this.
inline constexpr int64_t kTrendRepeatMs = 60000;

// Floor division: a minute number for times before 1970 too.
inline int64_t MinuteOf(int64_t timeMs) {
    return timeMs >= 0 ? timeMs / kMsPerMinute : -((-timeMs + kMsPerMinute - 1) / kMsPerMinute);
}

// The readings of one sensor in one minute, every one the station saw (not only the stored
// ones), so a peak between two stored readings is kept. `gaps` counts gap marks in the minute.
struct MinuteAggregate {
    SensorKey sensor;
    int64_t minute = 0;  // minutes since 1970 UTC
    double low = 0;
    double high = 0;
    double sum = 0;
    uint32_t count = 0;
    uint32_t gaps = 0;

    void Add(double value) {
        low = count == 0 ? value : (value < low ? value : low);
        high = count == 0 ? value : (value > high ? value : high);
        sum += value;
        ++count;
    }
    // Two parts of the same minute (a run that stopped and one that started within it).
    void Merge(const MinuteAggregate& other) {
        if (other.count > 0) {
            low = count == 0 ? other.low : (other.low < low ? other.low : low);
            high = count == 0 ? other.high : (other.high > high ? other.high : high);
        }
        sum += other.sum;
        count += other.count;
        gaps += other.gaps;
    }
    double Mean() const { return count == 0 ? 0 : sum / count; }
};

// What one refresh (or one journal's backfill) hands to the store as one queue item.
struct TrendBatch {
    std::vector<TrendReading> readings;
    std::vector<MinuteAggregate> minutes;
    // Readings from a controller's journal: kept only before the station's own first reading
    // of the sensor, never twice.
    bool backfill = false;
};

// A point of a series as a chart takes it: a value, or a break in the line.
struct TrendPoint {
    enum class Kind : uint8_t { kPoint, kGap };
    int64_t timeMs = 0;
    double value = 0;
    Kind kind = Kind::kPoint;

    bool IsGap() const { return kind == Kind::kGap; }
    bool operator==(const TrendPoint&) const = default;
};

}  // namespace tavrin
