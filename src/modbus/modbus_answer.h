#pragma once

#include <cstdint>
#include <span>

#include "modbus/modbus_request.h"
#include "modbus/modbus_result.h"

namespace tavrin {

// The judgement on the bytes received so far for one request.
struct ModbusAnswerVerdict {
    // A whole, valid answer: code is the result (0, or the exception code the unit sent).
    // Otherwise code is the validation code 0x83..0x8B.
    bool complete = false;
    uint8_t code = kModbusAnswerTooShort;

    // Too short or of the wrong length: more bytes may still make it whole.
    bool MayGrow() const {
        return !complete && (code == kModbusAnswerTooShort || code == kModbusWrongLength);
    }
    bool operator==(const ModbusAnswerVerdict&) const = default;
};

// Pure checks of an answer against its request. For a valid function-4 answer the register
// bytes (high byte first, as received) are copied to output, at most output.size() bytes;
// output is left untouched by anything that is not a whole valid answer.
ModbusAnswerVerdict ValidateRtuAnswer(std::span<const uint8_t> answer, const ModbusRequest& request,
                                      std::span<uint8_t> output);
ModbusAnswerVerdict ValidateTcpAnswer(std::span<const uint8_t> answer, const ModbusRequest& request,
                                      std::span<uint8_t> output);

}  // namespace tavrin
