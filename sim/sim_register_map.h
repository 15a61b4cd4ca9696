#pragma once

#include <cstdint>
#include <vector>

#include "sim_command_runner.h"
#include "sim_controller_state.h"

namespace tavrin {

// Exception codes this controller answers with.
inline constexpr uint8_t kSimExceptionIllegalFunction = 1;
inline constexpr uint8_t kSimExceptionIllegalAddress = 2;
inline constexpr uint8_t kSimExceptionIllegalValue = 3;
// A write that needs access while nobody is logged in. Also illegal function: the function is
// not available in this state (wrong password stays exception 3 on the access register).
inline constexpr uint8_t kSimExceptionAccessDenied = 1;

// The controller's Modbus registers: function 4 reads, 16 (and 6) writes. One request PDU in,
// one answer PDU out; blocks are byte images of the controller's memory.
class SimRegisterMap {
public:
    SimRegisterMap(SimControllerState& state, SimCommandRunner& commands)
        : state_(state), commands_(commands) {}

    std::vector<uint8_t> Handle(const std::vector<uint8_t>& pdu);

    // Register counts of a block, for callers that build requests.
    uint16_t SensorRecordRegisters() const { return state_.model8 ? 34 : 32; }
    uint16_t PointerRegisters() const;

private:
    std::vector<uint8_t> HandleRead(uint16_t address, uint16_t count);
    std::vector<uint8_t> HandleWrite(uint8_t function, uint16_t address, uint16_t count,
                                     const uint8_t* data);
    bool AccessValid();

    SimControllerState& state_;
    SimCommandRunner& commands_;
};

}  // namespace tavrin
