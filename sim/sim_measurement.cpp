/*
 * Advances a controller's sensors and relays by one second, working entirely on the shared state
 * it holds by reference. Each occupied sensor first gets its scripted condition and reading, and
 * changes and threshold crossings are journalled on the way. Relay conditions follow, then status
 * bytes and relay outputs are derived from the result, and periodic measurement records come last.
 * Refresh runs just the deriving part, for when the state was changed between two steps.
 */
#include "sim_measurement.h"

#include <algorithm>
#include <cstring>

#include "model/controller_model.h"

namespace tavrin {

namespace {

// The all-ones pattern marks an absent value. It is a NaN as a float, so an ordinary comparison
// could not find it.
bool IsSet(float value) {
    return SimFloatBits(value) != 0xFFFFFFFFu;
}

// The window is the tail of each period: period 90 with duration 15 holds for seconds 75 to 89,
// then 165 to 179. A zero period or duration turns it off and also keeps the modulo from dividing
// by zero. Capping the duration at the period stops the unsigned subtraction from wrapping; such a
// window is then permanently open.
bool InWindow(uint32_t second, uint32_t period, uint32_t duration) {
    return period != 0 && duration != 0 && second % period >= period - std::min(duration, period);
}

uint32_t FaultParam(SimCondition condition) {
    switch (condition) {
        case SimCondition::kOverflow:
            return 1;
        case SimCondition::kShortCircuit:
            return 2;
        default:
            return 0;
    }
}

// Built-in relay bit for a 10-bit relay reference, 0 when it names no built-in relay.
uint32_t BuiltInBit(uint32_t reference, int builtInCount) {
    if (reference < 256 || reference >= kNoRelay) {
        return 0;
    }
    // Reference 256 is relay 1 and gives bit 0. With 16 built-in relays 271 gives bit 15, while
    // 272 gives 0.
    uint32_t number = reference - 255;
    return number <= static_cast<uint32_t>(builtInCount) ? 1u << (number - 1) : 0;
}

}  // namespace

void SimMeasurement::StepSecond(uint32_t second) {
    for (int slot = 0; slot < state_.sensorCount; ++slot) {
        if (!state_.sensors[slot].record.IsEmpty()) {
            StepSensor(slot, second);
        }
    }
    StepRelays();
    // Must precede the measurement journal, which takes a reading only where the status byte has
    // its valid bit set.
    Refresh();
    WriteMeasurementJournal();
}

void SimMeasurement::Refresh() {
    for (int slot = 0; slot < kMaxSensorSlots; ++slot) {
        SimSensorSlot& sensor = state_.sensors[slot];
        if (slot >= state_.sensorCount || sensor.record.IsEmpty()) {
            sensor.status = 0;
            continue;
        }
        // Thresholds are only dropped here, never raised, so a refresh cannot start an alarm. Once
        // dropped, a threshold still exceeded when measuring resumes is journalled as a new
        // crossing.
        if (!state_.running || sensor.record.IsPassive() ||
            sensor.condition != SimCondition::kNormal) {
            sensor.threshold1 = sensor.threshold2 = false;
        }
        sensor.status = SensorStatus(sensor);
    }
    // Runs after the loop because the outputs depend on the threshold flags just corrected.
    UpdateRelayOutputs();
}

SimCondition SimMeasurement::ScriptedCondition(const SimSensorScript& script,
                                               uint32_t second) const {
    // A periodic fault takes precedence over the standing condition, which returns when the window
    // closes.
    if (InWindow(second, script.faultPeriod, script.faultDuration)) {
        return script.faultKind;
    }
    return script.condition;
}

float SimMeasurement::ScriptedReading(const SimSensorScript& script, uint32_t second) {
    // An excursion replaces the base rather than adding to it: base 6, peak 27 and noise 1 give 5
    // to 7 normally and 26 to 28 in the window.
    float value = InWindow(second, script.excursionPeriod, script.excursionDuration)
                      ? script.excursionPeak
                      : script.base;
    return value + script.noise * state_.NextNoise();
}

void SimMeasurement::StepSensor(int slot, uint32_t second) {
    SimSensorSlot& sensor = state_.sensors[slot];
    SimCondition condition = ScriptedCondition(sensor.script, second);
    if (condition != sensor.condition) {
        JournalCondition(slot, sensor.condition, condition);
        sensor.condition = condition;
    }
    // Drawn even when the sensor is faulty, so the random sequence advances equally whatever the
    // condition. The value is then discarded and the last good reading stays.
    float value = ScriptedReading(sensor.script, second);
    if (condition == SimCondition::kNormal) {
        sensor.reading = value;
    }
    EvaluateThresholds(slot);
}

// Writes up to two records, first the end of the old condition and then the start of the new one;
// param1 is 1 for an end and 0 for a start. Not answering to faulty gives an answer record with 1,
// then a fault record with 0.
void SimMeasurement::JournalCondition(int slot, SimCondition from, SimCondition to) {
    uint16_t number = SimSensorNumber(slot);
    if (from == SimCondition::kNotAnswering) {
        // The end of a fault is journalled only on a return to normal. Going from faulty to
        // overflow, or to not answering, writes just the record of the new condition.
        state_.LogEvent(kJournalSensorAnswer, number, 1, 0);
    } else if (from != SimCondition::kNormal && to == SimCondition::kNormal) {
        state_.LogEvent(kJournalSensorFault, number, 1, 0);
    }
    if (to == SimCondition::kNotAnswering) {
        state_.LogEvent(kJournalSensorAnswer, number, 0, 0);
    } else if (to != SimCondition::kNormal) {
        state_.LogEvent(kJournalSensorFault, number, 0, FaultParam(to));
    }
}

void SimMeasurement::EvaluateThresholds(int slot) {
    SimSensorSlot& sensor = state_.sensors[slot];
    const SensorRecord& record = sensor.record;
    bool active =
        state_.running && !record.IsPassive() && sensor.condition == SimCondition::kNormal;
    bool lower = (record.flags & kSensorThreshold1Lower) != 0;
    // Both comparisons are strict, so a reading equal to its threshold raises nothing. The lower
    // flag reverses the first threshold only.
    bool t1 = active && IsSet(record.threshold1) &&
              (lower ? sensor.reading < record.threshold1 : sensor.reading > record.threshold1);
    bool t2 = active && IsSet(record.threshold2) && sensor.reading > record.threshold2;
    uint16_t number = SimSensorNumber(slot);
    // Only the rising edge is journalled: with a threshold of 20, readings 19, 21, 22, 19, 21
    // write two records. There is no hysteresis, so noise around the limit can write many.
    if (t1 && !sensor.threshold1) {
        state_.LogThreshold(number, 1, sensor.reading);
    }
    if (t2 && !sensor.threshold2) {
        state_.LogThreshold(number, 2, sensor.reading);
    }
    sensor.threshold1 = t1;
    sensor.threshold2 = t2;
}

// An abnormal condition replaces the whole byte, leaving out the valid and threshold bits.
// Overflow and short circuit have codes of their own on model 8 and are reported as plain faulty
// otherwise.
uint8_t SimMeasurement::SensorStatus(const SimSensorSlot& sensor) const {
    switch (sensor.condition) {
        case SimCondition::kNotAnswering:
            return kSensorNotAnswering;
        case SimCondition::kFaulty:
            return kSensorFaulty;
        case SimCondition::kOverflow:
            return state_.model8 ? kSensorOverflowOrNewSerial : kSensorFaulty;
        case SimCondition::kShortCircuit:
            return state_.model8 ? kSensorShortOrNewSensor : kSensorFaulty;
        case SimCondition::kNormal:
            break;
    }
    uint8_t status = 0;
    if (state_.running && !sensor.record.IsPassive()) {
        status |= kSensorReadingValid;
    }
    status |= sensor.threshold1 ? kSensorThreshold1 : 0;
    status |= sensor.threshold2 ? kSensorThreshold2 : 0;
    return status;
}

void SimMeasurement::StepRelays() {
    for (int index = 0; index < kMaxRelays; ++index) {
        SimRelaySlot& relay = state_.relays[index];
        // An empty place is skipped without updating logged, so a pending difference is journalled
        // once the place holds a record.
        if (relay.record.IsEmpty() || relay.condition == relay.logged) {
            continue;
        }
        uint16_t number = static_cast<uint16_t>(index + 1);
        if (relay.logged == SimCondition::kNotAnswering) {
            state_.LogEvent(kJournalRelayAnswer, number, 1, 0);
        } else if (relay.logged != SimCondition::kNormal) {
            // Unlike for sensors, the end of a fault is journalled whatever follows: faulty to not
            // answering writes a fault record with 1, then an answer record with 0.
            state_.LogEvent(kJournalRelayFault, number, 1, 0);
        }
        if (relay.condition == SimCondition::kNotAnswering) {
            state_.LogEvent(kJournalRelayAnswer, number, 0, 0);
        } else if (relay.condition != SimCondition::kNormal) {
            state_.LogEvent(kJournalRelayFault, number, 0, 0);
        }
        relay.logged = relay.condition;
    }
}

void SimMeasurement::UpdateRelayOutputs() {
    // Outputs are rebuilt from the configured mask on every call, so a relay releases once no
    // sensor asks for it, while configured bits stay on.
    uint32_t mask = state_.config.builtInMask;
    for (SimRelaySlot& relay : state_.relays) {
        relay.on = false;
    }
    // A network relay (reference 1..247) of an alarm switches on; the others are built in.
    auto switchOn = [&](uint32_t reference) {
        if (reference >= 1 && reference <= static_cast<uint32_t>(kMaxRelays)) {
            state_.relays[reference - 1].on = true;
        } else {
            mask |= BuiltInBit(reference, state_.builtInRelayCount);
        }
    };
    for (int slot = 0; slot < state_.sensorCount; ++slot) {
        const SimSensorSlot& sensor = state_.sensors[slot];
        if (sensor.record.IsEmpty()) {
            continue;
        }
        if (sensor.threshold1) {
            switchOn(sensor.record.Threshold1Relay());
        }
        if (sensor.threshold2) {
            switchOn(sensor.record.Threshold2Relay());
        }
        // Depends on neither running nor the passive flag, so a faulty sensor holds its fault
        // relay even while measuring is stopped.
        if (sensor.condition != SimCondition::kNormal) {
            switchOn(sensor.record.FaultRelay());
        }
    }
    state_.builtInMask = mask;
}

void SimMeasurement::WriteMeasurementJournal() {
    uint32_t now = state_.ControllerTime();
    if (!state_.running || !state_.hasMeJournal || state_.config.timing.meJournalPeriodSec == 0 ||
        now - state_.lastMeJournal < state_.config.timing.meJournalPeriodSec) {
        return;
    }
    // Set before it is known whether any reading is valid, so a round that writes nothing still
    // waits a full period for the next.
    state_.lastMeJournal = now;
    for (int first = 0; first < state_.sensorCount; first += kMeJournalReadings) {
        ControllerMeJournalRecord record;
        // Places without a valid reading keep the all-ones pattern and so differ from a real
        // reading of 0.
        std::memset(&record, 0xFF, sizeof record);
        record.time = now;
        record.firstSlot = static_cast<uint32_t>(first);
        bool any = false;
        for (int k = 0; k < kMeJournalReadings && first + k < state_.sensorCount; ++k) {
            const SimSensorSlot& sensor = state_.sensors[first + k];
            if ((sensor.status & kSensorReadingValid) != 0) {
                record.readings[k] = sensor.reading;
                any = true;
            }
        }
        // A block with no valid reading is left out, so firstSlot, not the order of records, tells
        // which slots a record covers.
        if (any) {
            state_.measurements.Append(record);
        }
    }
}

}  // namespace tavrin
