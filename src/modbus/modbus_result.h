#pragma once

#include <cstdint>

namespace tavrin {

// The one-byte outcome of every Modbus exchange: 0, the controller's exception code, or one
// of the station's own codes from 0x80 up.
using ModbusResult = uint8_t;

inline constexpr ModbusResult kModbusSuccess = 0x00;

// Standard exception codes the callers tell apart.
inline constexpr ModbusResult kModbusIllegalFunction = 0x01;  // also: function not 4, 6, 16
inline constexpr ModbusResult kModbusIllegalDataAddress = 0x02;
inline constexpr ModbusResult kModbusIllegalDataValue = 0x03;
inline constexpr ModbusResult kModbusDeviceFailure = 0x04;
inline constexpr ModbusResult kModbusAcknowledge = 0x05;
inline constexpr ModbusResult kModbusDeviceBusy = 0x06;
// Never returned: a gateway that lost its target makes the master try again.
inline constexpr ModbusResult kModbusGatewayTargetFailed = 0x0B;

inline constexpr ModbusResult kModbusNoTransport = 0x80;
inline constexpr ModbusResult kModbusSerialFailure = 0x81;
// The station is closing: the exchange was cut short and tells nothing about the controller.
inline constexpr ModbusResult kModbusInterrupted = 0x82;
inline constexpr ModbusResult kModbusNoValidAnswer = 0xFF;

// Why an answer was not accepted (yet). These stay inside the master.
inline constexpr uint8_t kModbusAnswerTooShort = 0x83;
inline constexpr uint8_t kModbusWrongUnit = 0x84;
inline constexpr uint8_t kModbusWrongLength = 0x85;
inline constexpr uint8_t kModbusWrongCount = 0x86;
inline constexpr uint8_t kModbusCrcMismatch = 0x87;
inline constexpr uint8_t kModbusUnexpectedFunction = 0x88;
inline constexpr uint8_t kModbusWrongAddress = 0x89;
inline constexpr uint8_t kModbusWrongTransactionId = 0x8A;
inline constexpr uint8_t kModbusWrongProtocolId = 0x8B;

// Codes 0x80 and above mean the controller could not be reached.
inline constexpr bool IsModbusUnreachable(ModbusResult result) {
    return result >= 0x80;
}

}  // namespace tavrin
