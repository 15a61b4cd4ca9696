#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrin {

// Modbus RTU CRC-16 (reflected polynomial 0xA001, initial 0xFFFF). The low byte of the result
// goes on the wire first.
uint16_t ModbusCrc16(const uint8_t* bytes, size_t length);

}  // namespace tavrin
