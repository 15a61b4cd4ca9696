#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrin {

inline constexpr uint8_t kModbusReadInputRegisters = 4;
inline constexpr uint8_t kModbusWriteSingleRegister = 6;
inline constexpr uint8_t kModbusWriteMultipleRegisters = 16;

// What the master asked for; the answer is checked against it.
struct ModbusRequest {
    uint8_t unit = 0;
    uint8_t function = 0;
    uint16_t address = 0;
    uint16_t count = 0;          // registers of functions 4 and 16
    uint16_t transactionId = 0;  // TCP only
};

bool IsSupportedModbusFunction(uint8_t function);

// Fills frame with the request. data: for function 6 the register value (2 bytes, high
// first), for 16 the 2 x count bytes to send as they are, unused for 4.
void BuildRtuRequest(const ModbusRequest& request, const uint8_t* data,
                     std::vector<uint8_t>& frame);
void BuildTcpRequest(const ModbusRequest& request, const uint8_t* data,
                     std::vector<uint8_t>& frame);

// Length of the normal (not exception) answer to a request.
size_t ExpectedRtuAnswerLength(const ModbusRequest& request);
size_t ExpectedTcpAnswerLength(const ModbusRequest& request);

}  // namespace tavrin
