#pragma once

#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "sim_command_runner.h"
#include "sim_controller_config.h"
#include "sim_controller_state.h"
#include "sim_measurement.h"
#include "sim_register_map.h"

namespace tavrin {

// One simulated gas-detection controller of either model. Time moves only through the Clock
// it was given: every request first catches up with it (whole simulated seconds for readings,
// milliseconds for commands and stopping), so with a FakeClock everything is deterministic.
//
// Faults are kept here but applied by SimPlant, which stands between the wire and HandlePdu.
class SimController {
public:
    SimController(const SimControllerConfig& config, Clock& clock);
    SimController(const SimController&) = delete;
    SimController& operator=(const SimController&) = delete;

    uint8_t Address() const { return state_.config.address; }
    bool IsModel8() const { return state_.model8; }

    // One request PDU (function code + data) in, one answer PDU out.
    std::vector<uint8_t> HandlePdu(const std::vector<uint8_t>& pdu);

    // Catches up with the clock.
    void Advance();

    SimFaults& Faults() { return state_.config.faults; }

    // Direct access for tests and scenarios. Call Refresh() after changing sensors by hand so
    // that status bytes follow without waiting for the next simulated second.
    SimControllerState& State() { return state_; }
    const SimControllerState& State() const { return state_; }
    void Refresh() { measurement_.Refresh(); }

    void SetSensorCondition(int slot, SimCondition condition);
    void SetSensorScript(int slot, const SimSensorScript& script);
    void SetRelayCondition(int index, SimCondition condition);
    void AddBusDevice(const SimBusDevice& device) { state_.devices.push_back(device); }

    const SimRegisterMap& Registers() const { return registers_; }

private:
    void StartUp();

    SimControllerState state_;
    SimCommandRunner commands_;
    SimMeasurement measurement_;
    SimRegisterMap registers_;
    uint32_t simSeconds_ = 0;
};

}  // namespace tavrin
