/*
 * Lays out request frames for serial and TCP and works out how long their normal answers will be.
 * PutPdu writes the part both share; BuildRtuRequest appends a CRC to it, while BuildTcpRequest
 * puts a six-byte header in front. PduLength repeats PutPdu's layout as a number, so the two must
 * change together.
 */
#include "modbus/modbus_request.h"

#include "modbus/modbus_crc.h"

namespace tavrin {
namespace {

void PutWord(std::vector<uint8_t>& frame, uint16_t word) {
    frame.push_back(static_cast<uint8_t>(word >> 8));
    frame.push_back(static_cast<uint8_t>(word & 0xFF));
}

size_t DataBytes(const ModbusRequest& request) {
    return 2u * request.count;
}

// Unit, function code and the function's fields: the part shared by RTU and TCP frames.
void PutPdu(std::vector<uint8_t>& frame, const ModbusRequest& request, const uint8_t* data) {
    frame.push_back(request.unit);
    frame.push_back(request.function);
    PutWord(frame, request.address);
    if (request.function == kModbusWriteSingleRegister) {
        frame.push_back(data[0]);
        frame.push_back(data[1]);
        return;
    }
    PutWord(frame, request.count);
    if (request.function == kModbusWriteMultipleRegisters) {
        frame.push_back(static_cast<uint8_t>(DataBytes(request) & 0xFF));
        frame.insert(frame.end(), data, data + DataBytes(request));
    }
}

size_t PduLength(const ModbusRequest& request) {
    // Unit, function, address and count or value make 6 bytes; function 16 adds a byte count and
    // the data, so 2 registers give 7 + 4 = 11.
    return request.function == kModbusWriteMultipleRegisters ? 7 + DataBytes(request) : 6;
}

}  // namespace

bool IsSupportedModbusFunction(uint8_t function) {
    return function == kModbusReadInputRegisters || function == kModbusWriteSingleRegister ||
           function == kModbusWriteMultipleRegisters;
}

void BuildRtuRequest(const ModbusRequest& request, const uint8_t* data,
                     std::vector<uint8_t>& frame) {
    frame.clear();
    PutPdu(frame, request, data);
    uint16_t crc = ModbusCrc16(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
}

void BuildTcpRequest(const ModbusRequest& request, const uint8_t* data,
                     std::vector<uint8_t>& frame) {
    frame.clear();
    PutWord(frame, request.transactionId);
    PutWord(frame, 0);
    // The length field counts what follows it, from the unit on.
    PutWord(frame, static_cast<uint16_t>(PduLength(request)));
    PutPdu(frame, request, data);
}

size_t ExpectedRtuAnswerLength(const ModbusRequest& request) {
    // A read answer is unit, function, byte count, data and CRC, so 10 registers give 20 + 5 = 25
    // bytes.
    return request.function == kModbusReadInputRegisters ? DataBytes(request) + 5 : 8;
}

size_t ExpectedTcpAnswerLength(const ModbusRequest& request) {
    // The 6-byte header takes the place of the 2-byte CRC, so both lengths are 4 more than in RTU.
    return request.function == kModbusReadInputRegisters ? DataBytes(request) + 9 : 12;
}

}  // namespace tavrin
