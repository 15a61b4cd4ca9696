/*
 * Judges the bytes received for a Modbus request, in RTU or TCP framing, without keeping any
 * state. Each entry point checks the minimum length and the header, then goes by the function byte
 * to a read check, a write check or the exception path. Registers are copied to the output only as
 * the last step, after every check has passed.
 */
#include "modbus/modbus_answer.h"

#include <algorithm>

#include "modbus/modbus_crc.h"

namespace tavrin {
namespace {

using Bytes = std::span<const uint8_t>;

constexpr ModbusAnswerVerdict Invalid(uint8_t code) {
    return {false, code};
}
constexpr ModbusAnswerVerdict Complete(uint8_t result) {
    return {true, result};
}

// High byte first: 0x01, 0x2C gives 300. The caller must have checked that offset + 1 is inside
// the bytes.
uint16_t WordAt(Bytes bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

// The CRC over the first `covered` bytes must follow them, low byte first.
bool CrcFollows(Bytes bytes, size_t covered) {
    // Reads two bytes past covered, so callers check the size first. A CRC of 0x1234 must arrive
    // as 0x34, 0x12.
    uint16_t crc = ModbusCrc16(bytes.data(), covered);
    return bytes[covered] == (crc & 0xFF) && bytes[covered + 1] == (crc >> 8);
}

size_t DataBytes(const ModbusRequest& request) {
    return 2u * request.count;
}

void CopyRegisters(Bytes data, std::span<uint8_t> output) {
    // An output shorter than the data cuts the copy without changing the verdict.
    std::copy_n(data.begin(), std::min(data.size(), output.size()), output.begin());
}

// An exception answer with code 0 would read as success with nothing done; refuse it.
ModbusAnswerVerdict ExceptionAnswer(uint8_t code) {
    return code == kModbusSuccess ? Invalid(kModbusUnexpectedFunction) : Complete(code);
}

uint8_t ExceptionFunction(uint8_t function) {
    // Modbus marks an exception by setting the function's top bit: 4 becomes 0x84, 16 becomes
    // 0x90.
    return static_cast<uint8_t>(function + 0x80);
}

// Echo of address (and count for 16) shared by the write answers; pdu starts at the address.
ModbusAnswerVerdict CheckWriteEcho(Bytes pdu, const ModbusRequest& request) {
    if (WordAt(pdu, 0) != request.address) {
        return Invalid(kModbusWrongAddress);
    }
    // The value a function-6 answer echoes is not compared: units may report it adjusted.
    if (request.function == kModbusWriteMultipleRegisters && WordAt(pdu, 2) != request.count) {
        return Invalid(kModbusWrongCount);
    }
    return Complete(kModbusSuccess);
}

ModbusAnswerVerdict RtuRead(Bytes answer, const ModbusRequest& request, std::span<uint8_t> output) {
    size_t dataBytes = DataBytes(request);
    // Unit, function, byte count and two CRC bytes surround the data: 10 registers make 25 bytes.
    // Length comes before the CRC because a partial answer would otherwise give
    // kModbusCrcMismatch, for which MayGrow is false.
    if (answer.size() != dataBytes + 5) {
        return Invalid(kModbusWrongLength);
    }
    if (answer[2] != dataBytes) {
        return Invalid(kModbusWrongCount);
    }
    if (!CrcFollows(answer, dataBytes + 3)) {
        return Invalid(kModbusCrcMismatch);
    }
    CopyRegisters(answer.subspan(3, dataBytes), output);
    return Complete(kModbusSuccess);
}

ModbusAnswerVerdict RtuWrite(Bytes answer, const ModbusRequest& request) {
    // Unit, function, two words and the CRC.
    if (answer.size() != 8) {
        return Invalid(kModbusWrongLength);
    }
    // The echo is judged before the CRC, so a damaged address is reported as kModbusWrongAddress.
    ModbusAnswerVerdict echo = CheckWriteEcho(answer.subspan(2, 4), request);
    if (!echo.complete) {
        return echo;
    }
    return CrcFollows(answer, 6) ? echo : Invalid(kModbusCrcMismatch);
}

ModbusAnswerVerdict TcpRead(Bytes answer, const ModbusRequest& request, std::span<uint8_t> output) {
    size_t dataBytes = DataBytes(request);
    // The length field counts from the unit byte on, leaving out the six bytes before it: 10
    // registers make 29 bytes with a length field of 23. TCP framing carries no CRC.
    if (answer.size() != dataBytes + 9 || WordAt(answer, 4) != dataBytes + 3) {
        return Invalid(kModbusWrongLength);
    }
    if (answer[8] != dataBytes) {
        return Invalid(kModbusWrongCount);
    }
    CopyRegisters(answer.subspan(9, dataBytes), output);
    return Complete(kModbusSuccess);
}

ModbusAnswerVerdict TcpWrite(Bytes answer, const ModbusRequest& request) {
    // Six bytes up to the length field, then the six it counts: unit, function and two words.
    if (answer.size() != 12 || WordAt(answer, 4) != 6) {
        return Invalid(kModbusWrongLength);
    }
    return CheckWriteEcho(answer.subspan(8, 4), request);
}

}  // namespace

ModbusAnswerVerdict ValidateRtuAnswer(Bytes answer, const ModbusRequest& request,
                                      std::span<uint8_t> output) {
    // The shortest whole answer is an exception of five bytes: unit, function, code and CRC. This
    // also keeps the indexing below in range.
    if (answer.size() <= 4) {
        return Invalid(kModbusAnswerTooShort);
    }
    if (answer[0] != request.unit) {
        return Invalid(kModbusWrongUnit);
    }
    if (answer[1] == request.function) {
        // Any function other than kModbusReadInputRegisters is taken as a write.
        return request.function == kModbusReadInputRegisters ? RtuRead(answer, request, output)
                                                             : RtuWrite(answer, request);
    }
    if (answer[1] == ExceptionFunction(request.function)) {
        return CrcFollows(answer, 3) ? ExceptionAnswer(answer[2]) : Invalid(kModbusCrcMismatch);
    }
    return Invalid(kModbusUnexpectedFunction);
}

ModbusAnswerVerdict ValidateTcpAnswer(Bytes answer, const ModbusRequest& request,
                                      std::span<uint8_t> output) {
    // An exception is the shortest here too, at nine bytes with its code in answer[8].
    if (answer.size() <= 8) {
        return Invalid(kModbusAnswerTooShort);
    }
    if (WordAt(answer, 0) != request.transactionId) {
        return Invalid(kModbusWrongTransactionId);
    }
    // Modbus TCP has protocol identifier 0.
    if (WordAt(answer, 2) != 0) {
        return Invalid(kModbusWrongProtocolId);
    }
    if (answer[6] != request.unit) {
        return Invalid(kModbusWrongUnit);
    }
    if (answer[7] == request.function) {
        return request.function == kModbusReadInputRegisters ? TcpRead(answer, request, output)
                                                             : TcpWrite(answer, request);
    }
    if (answer[7] == ExceptionFunction(request.function)) {
        // The three bytes counted are unit, function and exception code.
        return WordAt(answer, 4) == 3 ? ExceptionAnswer(answer[8]) : Invalid(kModbusWrongLength);
    }
    return Invalid(kModbusUnexpectedFunction);
}

}  // namespace tavrin
