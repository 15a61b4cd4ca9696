#pragma once

#include <array>
#include <cstdint>

#include "sim_controller_state.h"

namespace tavrin {

// The command mailbox: a written command runs for its configured time (searches report a
// percentage), then takes effect and reports finished with success or failure. Command 13
// aborts a running search. A command written while another runs is refused as busy.
class SimCommandRunner {
public:
    explicit SimCommandRunner(SimControllerState& state) : state_(state) {}

    // 0 when accepted, otherwise the exception code for the mailbox write.
    uint8_t Start(uint16_t code, uint16_t p1, uint16_t p2);

    // Finishes the running command once its time is up and updates the progress.
    void Poll();

    // The four bytes of the command status register: code, 0, value, state.
    std::array<uint8_t, 4> StatusBytes() const;

private:
    void Finish();

    SimControllerState& state_;
};

}  // namespace tavrin
