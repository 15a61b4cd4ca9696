/*
 * Back-fills a controller's journals by walking a fixed event pattern forward in 600-second steps,
 * spreading the sensor events over the occupied slots. It appends to the rings directly, because
 * the state's Log methods would stamp the records with the present time. Sensor records and
 * scripts must already be in place, since thresholds and base readings are taken from them.
 */
#include "sim_history.h"

#include <cstring>
#include <vector>

namespace tavrin {

namespace {

constexpr uint32_t kHistoryStepSec = 600;

struct PastEvent {
    uint16_t classBits;
    bool sensor;  // device is a sensor (else a relay or none)
    uint32_t param1;
    uint32_t param2;
};

// A plausible day in the life of a controller, repeated.
const PastEvent kPattern[] = {
    {kJournalMeasurement, false, 1, 0}, {kJournalSensorFault, true, 0, 0},
    {kJournalSensorFault, true, 1, 0},  {kJournalSensorAnswer, true, 0, 0},
    {kJournalSensorAnswer, true, 1, 0}, {kJournalSettingChanged, false, 3, 10},
    {kJournalRelayAnswer, false, 0, 0}, {kJournalRelayAnswer, false, 1, 0},
    {kJournalMeasurement, false, 0, 0}, {kJournalPowerOff, false, 0, 0},
    {kJournalPowerOn, false, 0, 0},     {kJournalMeasurement, false, 1, 0},
};

std::vector<int> OccupiedSlots(const SimControllerState& s) {
    std::vector<int> slots;
    for (int slot = 0; slot < s.sensorCount; ++slot) {
        if (!s.sensors[slot].record.IsEmpty()) {
            slots.push_back(slot);
        }
    }
    return slots;
}

}  // namespace

void SimFillHistory(SimControllerState& s, uint32_t count) {
    if (count == 0) {
        return;
    }
    std::vector<int> slots = OccupiedSlots(s);
    uint32_t now = s.ControllerTime();
    // The newest record lies 4200 s before now: with count 320 the times run from now - 195600 to
    // now - 4200. The arithmetic is unsigned, so now must be at least 3600 + count * 600.
    uint32_t start = now - 3600 - count * kHistoryStepSec;
    constexpr size_t kPatternSize = sizeof kPattern / sizeof kPattern[0];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t time = start + i * kHistoryStepSec;
        const PastEvent& e = kPattern[i % kPatternSize];
        // The slot changes only after a full pass of the 12-entry pattern, so a fault and its
        // later entries name the same sensor.
        int slot = slots.empty() ? 0 : slots[(i / kPatternSize) % slots.size()];
        uint16_t device =
            e.sensor ? SimSensorNumber(slot) : (e.classBits == kJournalRelayAnswer ? 1 : 0);
        uint32_t param1 = e.classBits == kJournalPowerOff ? time - 120 : e.param1;
        s.events.Append({time, e.classBits, device, param1, e.param2});
        if (i % 3 == 0 && !slots.empty()) {
            const SensorRecord& r = s.sensors[slot].record;
            // An unset threshold has all bits set, which is a NaN and never equals itself, hence
            // the comparison of bits. A threshold of 20 gives a reading of 24.
            float reading = SimFloatBits(r.threshold1) != 0xFFFFFFFFu ? r.threshold1 * 1.2f : 1.0f;
            s.thresholds.Append(
                {time, kJournalThreshold, SimSensorNumber(slot), 1, SimFloatBits(reading)});
        }
        if (i % 2 == 0 && s.hasMeJournal && !slots.empty()) {
            ControllerMeJournalRecord me;
            std::memset(&me, 0xFF, sizeof me);
            me.time = time;
            me.firstSlot = 0;
            for (int k = 0; k < kMeJournalReadings && k < s.sensorCount; ++k) {
                if (!s.sensors[k].record.IsEmpty()) {
                    // Uses the base without noise, so filling the history does not advance the
                    // controller's random sequence.
                    me.readings[k] = s.sensors[k].script.base;
                }
            }
            s.measurements.Append(me);
        }
    }
}

}  // namespace tavrin
