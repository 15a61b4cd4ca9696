/*
 * Turns controller snapshots into batches of trend readings and minute aggregates for the history
 * store. Refresh builds a reading per installed sensor and passes it to Take, which compares it
 * with the sensor's track and decides what enters the batch. A lost link, a controller that is not
 * ready and the final Close go through MarkGaps, which feeds Take readings without a value.
 * JournalMirrored does not update the tracks; it reads them to cut off entries this run has
 * already covered. Tracks and taken journals are shared under mutex_.
 */
#include "engine/reading_history.h"

#include <cmath>

#include "history/history_store.h"
#include "model/controller_model.h"
#include "model/text_forms.h"
#include "publish/publish_payloads.h"
#include "recording/csv_rows.h"

namespace tavrin {
namespace {

TrendState StateOf(SensorStateCode code) {
    switch (code) {
        case SensorStateCode::kNormal:
            return TrendState::kNormal;
        case SensorStateCode::kThreshold1:
            return TrendState::kThreshold1;
        case SensorStateCode::kThreshold2:
            return TrendState::kThreshold2;
        case SensorStateCode::kFaulty:
            return TrendState::kFaulty;
        case SensorStateCode::kNotAnswering:
            return TrendState::kNotAnswering;
        case SensorStateCode::kShortCircuit:
            return TrendState::kShortCircuit;
        case SensorStateCode::kOverflow:
            return TrendState::kOverflow;
        case SensorStateCode::kNewSensor:
            return TrendState::kNewSensor;
        case SensorStateCode::kNewSerial:
            return TrendState::kNewSerial;
        case SensorStateCode::kPassive:
            return TrendState::kPassive;
        case SensorStateCode::kNoLink:
            return TrendState::kNoLink;
        default:
            return TrendState::kUnknown;
    }
}

// NaN and infinity become "no value", which Take records as a gap; a NaN would never compare as
// beyond the dead band.
std::optional<double> ValueOf(float reading) {
    if (!std::isfinite(reading)) {
        return std::nullopt;
    }
    return reading;
}

}  // namespace

double TrendDeadBand::OfUnit(const std::string& unitCode) {
    // Per unit: about the last digit an operator reads on that unit's display.
    if (unitCode == "LEL" || unitCode == "mgm3" || unitCode == "SumMPC") {
        return 0.5;
    }
    if (unitCode == "percentV") {
        return 0.05;
    }
    if (unitCode == "ppm" || unitCode == "ppmr") {
        return 1.0;
    }
    if (unitCode == "gm3") {
        return 0.005;
    }
    if (unitCode == "mA") {
        return 0.05;
    }
    return 0.05;  // an unknown unit: small, so a change is rather stored than lost
}

double TrendDeadBand::For(const SensorRecord& record) const {
    // A range of 50 with the default 0.5 percent gives 50 * 0.5 / 100 = 0.25. Unset, non-finite,
    // zero and negative ranges go to the unit's fallback; a negative band, for one, would let
    // every value through.
    if (!IsNotSet(record.range) && std::isfinite(record.range) && record.range > 0) {
        return record.range * percentOfRange / 100.0;
    }
    return OfUnit(FieldText(record.unitCode));
}

TrendThresholds TrendThresholdsOf(const ControllerSnapshot& snapshot, unsigned number) {
    TrendThresholds thresholds;
    const int slot = SlotOfSensorNumber(number);
    // A number without a slot, or a slot with no sensor installed, gives the default result
    // without thresholds or units. The slot must be checked before it is used as an index below.
    if (slot < 0 || !snapshot.IsSensorInstalled(slot)) {
        return thresholds;
    }
    const SensorRecord& record = snapshot.data.sensors[static_cast<size_t>(slot)];
    if (!IsNotSet(record.threshold1)) {
        thresholds.threshold1 = record.threshold1;
    }
    thresholds.threshold1Lower = (record.flags & kSensorThreshold1Lower) != 0;
    if (!IsNotSet(record.threshold2)) {
        thresholds.threshold2 = record.threshold2;
    }
    thresholds.units = SensorUnitCell(record);
    return thresholds;
}

void ReadingHistory::Take(Track& track, const TrendReading& reading, double deadBand,
                          TrendBatch& batch) {
    const int64_t minute = MinuteOf(reading.timeMs);
    if (track.minute && track.minute->minute != minute) {
        batch.minutes.push_back(*track.minute);
        track.minute.reset();
    }
    // Compared with the last stored value, not the last seen, so a slow drift adds up until it is
    // stored: with 10.0 stored and a band of 0.5, 10.4 is skipped and 10.6 stored. The first test
    // also guards the second, which reads track.value only when both sides have a value.
    const bool moved = reading.value.has_value() != track.value.has_value() ||
                       (reading.value && std::fabs(*reading.value - *track.value) > deadBand);
    const bool store = !track.stored || moved || reading.state != track.state ||
                       reading.timeMs - track.storedAt >= kRepeatMs;
    // Every value enters the aggregate, but a missing value only when it is stored, so gaps counts
    // stored gap marks rather than refreshes.
    if (reading.value || store) {
        if (!track.minute) {
            track.minute = MinuteAggregate{reading.sensor, minute};
        }
        if (reading.value) {
            track.minute->Add(*reading.value);
        } else {
            ++track.minute->gaps;
        }
    }
    if (!store) {
        return;
    }
    // Set once and kept through later gaps; JournalMirrored takes it as the end of the time the
    // journal may fill.
    if (!track.stored) {
        track.firstSeen = reading.timeMs;
    }
    track.stored = true;
    track.value = reading.value;
    track.state = reading.state;
    track.storedAt = reading.timeMs;
    batch.readings.push_back(reading);
}

void ReadingHistory::SetDeadBand(TrendDeadBand deadBand) {
    std::lock_guard<std::mutex> hold(mutex_);
    deadBand_ = deadBand;
}

void ReadingHistory::Refresh(const ControllerSnapshot& snapshot, int64_t nowMs) {
    if (!snapshot.listed) {
        return;
    }
    TrendBatch batch;
    std::lock_guard<std::mutex> hold(mutex_);
    // Only sensors that already have a track are marked, so a controller not yet read in this run
    // leaves nothing.
    if (!snapshot.IsControllerReady()) {
        MarkGaps(snapshot.address, TrendState::kNoLink, nowMs, batch);
    } else {
        const bool compact = snapshot.IsCompactModel();
        for (int index = 0; index < kMaxSensorSlots; ++index) {
            if (!snapshot.IsSensorInstalled(index)) {
                continue;
            }
            const auto slot = static_cast<size_t>(index);
            const SensorRecord& record = snapshot.data.sensors[slot];
            const uint8_t status = snapshot.data.sensorStatus[slot];
            TrendReading reading;
            reading.sensor = {snapshot.address,
                              static_cast<uint8_t>(SensorNumber(static_cast<unsigned>(index)))};
            reading.timeMs = nowMs;
            const bool statusRead = snapshot.data.sensorStatusRead[slot] != 0;
            reading.state = statusRead
                                ? StateOf(SensorStateCodeOf(status, record.IsPassive(), compact))
                                : TrendState::kUnknown;
            // The value counts only when the status was read and flags it valid; otherwise the
            // reading stays empty and Take treats it as a gap, with the state kept beside it.
            if (statusRead && (status & kSensorReadingValid) != 0) {
                reading.value = ValueOf(snapshot.data.sensorValue[slot]);
            }
            Take(tracks_[reading.sensor], reading, deadBand_.For(record), batch);
        }
    }
    if (!batch.readings.empty() || !batch.minutes.empty()) {
        store_.AppendTrend(std::move(batch));
    }
}

// Expects the caller to hold mutex_. Whenever Take is called here the track is new, has a value or
// has another state, so the mark is always stored and the zero dead band decides nothing.
void ReadingHistory::MarkGaps(uint8_t address, TrendState state, int64_t nowMs, TrendBatch& batch) {
    for (auto& [key, track] : tracks_) {
        if (key.address != address) {
            continue;
        }
        // Once per loss: a sensor already marked stays marked until it has a value again.
        if (!track.stored || track.value || track.state != state) {
            Take(track, {key, nowMs, std::nullopt, state}, 0, batch);
        }
        // Nothing more comes this minute: its aggregate goes now.
        if (track.minute) {
            batch.minutes.push_back(*track.minute);
            track.minute.reset();
        }
    }
}

void ReadingHistory::LinkLost(uint8_t address, int64_t nowMs) {
    TrendBatch batch;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        MarkGaps(address, TrendState::kNoLink, nowMs, batch);
        // Forgets the handover, so that WantsJournal answers true again for the next link.
        journalTaken_.erase(address);
    }
    if (!batch.readings.empty() || !batch.minutes.empty()) {
        store_.AppendTrend(std::move(batch));
    }
}

void ReadingHistory::Close(int64_t nowMs) {
    TrendBatch batch;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        std::set<uint8_t> addresses;
        for (const auto& [key, track] : tracks_) {
            addresses.insert(key.address);
        }
        // One call per address, as MarkGaps covers all its sensors. Those already marked kNoLink
        // get a further mark, because their state differs from kStationStopped.
        for (uint8_t address : addresses) {
            MarkGaps(address, TrendState::kStationStopped, nowMs, batch);
        }
        journalTaken_.clear();
    }
    if (!batch.readings.empty() || !batch.minutes.empty()) {
        store_.AppendTrend(std::move(batch));
    }
}

bool ReadingHistory::WantsJournal(uint8_t address) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return journalTaken_.count(address) == 0;
}

void ReadingHistory::JournalMirrored(const ControllerSnapshot& snapshot) {
    std::vector<ControllerMeJournalRecord> records;
    std::vector<uint32_t> numbers;
    // Returning before the address is noted leaves the journal wanted, so an empty or unavailable
    // one can be tried again.
    if (!snapshot.GetMeasurementJournal(records, numbers) || records.empty()) {
        return;
    }
    TrendBatch batch;
    batch.backfill = true;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Noted even if no reading passes the checks below; a second handover on the same link
        // stops here.
        if (!journalTaken_.insert(snapshot.address).second) {
            return;
        }
        for (const ControllerMeJournalRecord& record : records) {
            for (int k = 0; k < kMeJournalReadings; ++k) {
                const float reading = record.readings[k];
                if (IsNotSet(reading) || !std::isfinite(reading)) {
                    continue;
                }
                // 64-bit so that a corrupt first slot near 2^32 cannot wrap to a small number.
                const uint64_t slot = uint64_t{record.firstSlot} + static_cast<uint64_t>(k);
                // Slots 0 to 62 become numbers 1 to 63 and every higher slot becomes 65: slot 62
                // gives 63, slot 63 gives 65.
                const SensorKey key{snapshot.address,
                                    static_cast<uint8_t>(slot < 63 ? slot + 1 : 65)};
                const int64_t timeMs = int64_t{record.time} * 1000;
                // Only before this run's own readings; the store compares with all earlier runs.
                auto track = tracks_.find(key);
                // With a first reading at 60000 ms, an entry of 59 s passes and one of 60 s is
                // skipped; a sensor without a stored reading has no such limit.
                if (track != tracks_.end() && track->second.stored &&
                    timeMs >= track->second.firstSeen) {
                    continue;
                }
                batch.readings.push_back({key, timeMs, reading, TrendState::kFromJournal});
            }
        }
    }
    if (!batch.readings.empty()) {
        store_.AppendTrend(std::move(batch));
    }
}

}  // namespace tavrin
