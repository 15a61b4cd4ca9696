#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrin {

// The simulator's own Modbus framing (slave side): it parses request frames and builds answer
// frames around a PDU (function code followed by its data).

// Standard Modbus CRC-16 (reflected polynomial 0xA001, start 0xFFFF); sent low byte first.
uint16_t SimCrc16(const uint8_t* data, size_t length);

enum class SimFrameStatus {
    kComplete,    // a whole request frame is at the start of the buffer
    kIncomplete,  // more bytes are needed
    kInvalid,     // the bytes cannot start a valid request (bad CRC, bad header)
};

struct SimRequestFrame {
    uint8_t unit = 0;
    uint16_t transactionId = 0;  // TCP only
    std::vector<uint8_t> pdu;    // function code and data
    size_t frameLength = 0;      // bytes of the buffer this frame used
};

// RTU request at the start of `data`. Functions 4 and 6 are 8 bytes; 16 carries 2n data bytes
// (the length follows the register count, not the one-byte count, which wraps past 127
// registers). Other functions are only recognised when the whole buffer is one frame with a
// good CRC.
SimFrameStatus SimParseRtuRequest(const uint8_t* data, size_t length, SimRequestFrame& out);

// Modbus TCP request (MBAP header + PDU) at the start of `data`.
SimFrameStatus SimParseTcpRequest(const uint8_t* data, size_t length, SimRequestFrame& out);

// Answer frames around an answer PDU. `corruptCrc` flips the CRC (fault injection).
std::vector<uint8_t> SimBuildRtuAnswer(uint8_t unit, const std::vector<uint8_t>& pdu,
                                       bool corruptCrc);
std::vector<uint8_t> SimBuildTcpAnswer(uint16_t transactionId, uint8_t unit,
                                       const std::vector<uint8_t>& pdu);

// The PDU of an exception answer.
std::vector<uint8_t> SimExceptionPdu(uint8_t function, uint8_t code);

// Splits `bytes` into `pieces` parts of nearly equal size (at least one byte each).
std::vector<std::vector<uint8_t>> SimSplitBytes(const std::vector<uint8_t>& bytes, int pieces);

}  // namespace tavrin
