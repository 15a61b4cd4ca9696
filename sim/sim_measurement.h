#pragma once

#include <cstdint>

#include "sim_controller_state.h"

namespace tavrin {

// One simulated second of a controller's life: sensor conditions and readings, threshold
// evaluation, status bytes, relay conditions, built-in relay outputs and the measurement
// journal. Every change of state that a real controller journals is journalled here.
class SimMeasurement {
public:
    explicit SimMeasurement(SimControllerState& state) : state_(state) {}

    // `second` counts simulated seconds since the controller started; it drives the scripts.
    void StepSecond(uint32_t second);

    // Status bytes and built-in outputs from the current state, without moving time.
    void Refresh();

private:
    SimCondition ScriptedCondition(const SimSensorScript& script, uint32_t second) const;
    float ScriptedReading(const SimSensorScript& script, uint32_t second);
    void StepSensor(int slot, uint32_t second);
    void JournalCondition(int slot, SimCondition from, SimCondition to);
    void EvaluateThresholds(int slot);
    uint8_t SensorStatus(const SimSensorSlot& sensor) const;
    void StepRelays();
    void UpdateRelayOutputs();
    void WriteMeasurementJournal();

    SimControllerState& state_;
};

}  // namespace tavrin
