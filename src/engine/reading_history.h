#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "history/trend_types.h"
#include "model/controller_snapshot.h"

namespace tavrin {

class HistoryStore;
struct SensorRecord;

// How far a reading must move from the last stored one before it is stored again. With the
// sensor's measuring range known it is a share of the range; without it, a small amount of
// its unit: the smallest step that matters on a display of that unit (a tenth of a percent
// step of %НКПР would fill the store with noise, a whole ppm still shows a leak beginning).
struct TrendDeadBand {
    double percentOfRange = 0.5;

    double For(const SensorRecord& record) const;
    // The fallback of a unit code as the controller stores it ("LEL", "percentV", ...).
    static double OfUnit(const std::string& unitCode);
};

// A sensor's thresholds as a chart draws them, from the controller's sensor table.
struct TrendThresholds {
    std::optional<double> threshold1;
    bool threshold1Lower = false;  // threshold 1 is a lower limit
    std::optional<double> threshold2;
    std::string units;
};
TrendThresholds TrendThresholdsOf(const ControllerSnapshot& snapshot, unsigned number);

// The sensors' readings into the history store, for trends. At each refresh every installed
// sensor's reading is stored when it moved beyond the dead band since the last stored one,
// when its state changed, or when a minute passed since it was last stored; a sensor without
// a value, a lost link and the station stopping leave a gap mark. Every reading seen (stored
// or not) goes into its minute's low, high and mean, so no peak is lost. Called on the poll
// thread: it only queues (HistoryStore never waits); calls are serialised.
class ReadingHistory {
public:
    static constexpr int64_t kRepeatMs = kTrendRepeatMs;

    explicit ReadingHistory(HistoryStore& store, TrendDeadBand deadBand = {})
        : store_(store), deadBand_(deadBand) {}

    // From the next refresh on (any thread).
    void SetDeadBand(TrendDeadBand deadBand);

    // One refresh of a controller as the snapshot shows it at nowMs.
    void Refresh(const ControllerSnapshot& snapshot, int64_t nowMs);
    // The controller's link was lost: a gap mark for each of its sensors.
    void LinkLost(uint8_t address, int64_t nowMs);
    // The station stops watching: a gap mark for every sensor, and the open minutes written.
    void Close(int64_t nowMs);

    // Whether the controller's measurement journal was not handed over since its link came up.
    bool WantsJournal(uint8_t address) const;
    // The controller's mirrored measurement journal: its readings from before the station's
    // own go to the store (which keeps none twice); once per link.
    void JournalMirrored(const ControllerSnapshot& snapshot);

private:
    struct Track {
        bool stored = false;
        std::optional<double> value;  // as last stored
        TrendState state = TrendState::kUnknown;
        int64_t storedAt = 0;
        int64_t firstSeen = 0;  // this run's first reading
        std::optional<MinuteAggregate> minute;
    };

    void Take(Track& track, const TrendReading& reading, double deadBand, TrendBatch& batch);
    void MarkGaps(uint8_t address, TrendState state, int64_t nowMs, TrendBatch& batch);

    HistoryStore& store_;
    TrendDeadBand deadBand_;  // guarded by mutex_
    mutable std::mutex mutex_;
    std::map<SensorKey, Track> tracks_;
    std::set<uint8_t> journalTaken_;
};

}  // namespace tavrin
