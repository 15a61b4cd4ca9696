/*
 * Turns one controller answer into the byte pieces to put on the wire, as an RTU or a TCP frame.
 * An empty result means nothing is sent, so the dropped and silent cases are settled before a
 * normal frame is built.
 */
#include "sim_answer_framing.h"

namespace tavrin {

std::vector<std::vector<uint8_t>> SimFrameAnswer(SimFraming framing, const SimRequestFrame& request,
                                                 const SimAnswer& answer, uint8_t unknownUnit) {
    if (framing == SimFraming::kRtu) {
        // Unit 0 is the Modbus broadcast address, which gets no reply on a serial line.
        if (answer.silent || answer.dropConnection || request.unit == 0) {
            return {};
        }
        return SimSplitBytes(SimBuildRtuAnswer(request.unit, answer.pdu, answer.corruptFrame),
                             answer.pieces);
    }
    if (answer.dropConnection) {
        return {};
    }
    if (answer.silent) {
        if (!answer.unknownUnit || request.pdu.empty()) {
            return {};
        }
        return {SimBuildTcpAnswer(request.transactionId, request.unit,
                                  SimExceptionPdu(request.pdu[0], unknownUnit))};
    }
    // Flipping the top bit always gives a different id: 0x0001 becomes 0x8001.
    uint16_t id = answer.corruptFrame ? static_cast<uint16_t>(request.transactionId ^ 0x8000)
                                      : request.transactionId;
    return SimSplitBytes(SimBuildTcpAnswer(id, request.unit, answer.pdu), answer.pieces);
}

}  // namespace tavrin
