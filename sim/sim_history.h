#pragma once

#include <cstdint>

#include "sim_controller_state.h"

namespace tavrin {

// Puts `count` past records into the event journal (and about a third as many into the
// threshold journal, half as many into the measurement journal when there is one), dated
// before the controller's current time, so a fresh plant already has journals to read.
// Rings smaller than the history wrap.
void SimFillHistory(SimControllerState& state, uint32_t count);

}  // namespace tavrin
