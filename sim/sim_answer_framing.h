#pragma once

#include <cstdint>
#include <vector>

#include "sim_modbus_frame.h"
#include "sim_plant.h"

namespace tavrin {

enum class SimFraming { kRtu, kTcp };

// The bytes of one answer to `request`, in the pieces they are to be delivered in (empty when
// nothing is sent). Over TCP a unit without a controller gets the exception `unknownUnit`, as
// from a gateway (0x0B, target failed to respond, unless told otherwise), and a corrupted frame
// carries a wrong transaction id (TCP has no CRC); over RTU a dropped connection is plain
// silence.
std::vector<std::vector<uint8_t>> SimFrameAnswer(SimFraming framing, const SimRequestFrame& request,
                                                 const SimAnswer& answer,
                                                 uint8_t unknownUnit = kSimGatewayNoResponse);

}  // namespace tavrin
