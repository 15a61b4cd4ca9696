/*
 * Turns operations on a controller into Modbus transactions: reads use function 4, writes function
 * 16, and both pass through Read or Write into Transact. Lengths are given in registers of two
 * bytes, so byte sizes are halved on the way. Methods that decode or check a reply receive it in a
 * local buffer and touch the caller's variable only on success; the bulk reads hand the caller's
 * memory straight to Transact. Multi-byte numbers are mostly low byte first, but the clock has an
 * order of its own.
 */
#include "controller/controller_modbus_master.h"

#include <cstring>

namespace tavrin {
namespace {

constexpr uint16_t kFunctionRead = 4;
constexpr uint16_t kFunctionWriteMultiple = 16;

uint16_t SensorRegisters(bool format68) {
    return static_cast<uint16_t>((format68 ? kSensorRecordSize68 : kSensorRecordSize64) / 2);
}

}  // namespace

// The destination must hold two bytes for each register asked for.
ModbusResult ControllerModbusMaster::Read(uint8_t unit, uint16_t address, uint16_t registers,
                                          void* destination, bool retry) {
    return Transact(unit, kFunctionRead, address, registers, static_cast<uint8_t*>(destination),
                    retry);
}

ModbusResult ControllerModbusMaster::Write(uint8_t unit, uint16_t address, uint16_t registers,
                                           const void* source) {
    // The master only reads from the buffer for function 16.
    auto* bytes = static_cast<uint8_t*>(const_cast<void*>(source));
    return Transact(unit, kFunctionWriteMultiple, address, registers, bytes, true);
}

ModbusResult ControllerModbusMaster::ReadSignature(uint8_t unit, uint32_t& signature) {
    uint8_t bytes[4];
    // Retry is off here, while the other reads leave it at its default: BusSearch calls this for
    // address after address, and silence is an ordinary answer there.
    ModbusResult result = Read(unit, reg::kSignature, 2, bytes, false);
    if (result == kModbusSuccess) {
        signature = ReadLittleEndian32(bytes);
    }
    return result;
}

ModbusResult ControllerModbusMaster::ReadFirmwareNumber(uint8_t unit, uint32_t& number) {
    uint8_t bytes[4];
    ModbusResult result = Read(unit, reg::kFirmwareNumber, 2, bytes);
    if (result == kModbusSuccess) {
        number = ReadLittleEndian32(bytes);
    }
    return result;
}

// Copies all 16 bytes as they came and adds no terminator, so text must not be taken for a C
// string without a length.
ModbusResult ControllerModbusMaster::ReadFirmwareText(uint8_t unit, char (&text)[16]) {
    uint8_t bytes[16];
    ModbusResult result = Read(unit, reg::kFirmwareText, 8, bytes);
    if (result == kModbusSuccess) {
        std::memcpy(text, bytes, sizeof bytes);
    }
    return result;
}

// The clock travels as two registers, low word first, each high byte first.
ModbusResult ControllerModbusMaster::ReadClock(uint8_t unit, uint32_t& seconds) {
    uint8_t b[4];
    ModbusResult result = Read(unit, reg::kClock, 2, b);
    if (result == kModbusSuccess) {
        // Bytes 56 78 12 34 (hex) give 0x12345678. The cast on b[2] keeps a value of 0x80 or more
        // from being shifted into the sign bit of an int.
        seconds = (static_cast<uint32_t>(b[2]) << 24) | (b[3] << 16) | (b[0] << 8) | b[1];
    }
    return result;
}

ModbusResult ControllerModbusMaster::WriteClock(uint8_t unit, uint32_t seconds) {
    // The mirror of ReadClock: 0x12345678 goes out as 56 78 12 34. Change both together or a clock
    // written here reads back scrambled.
    const uint8_t b[4] = {static_cast<uint8_t>(seconds >> 8), static_cast<uint8_t>(seconds),
                          static_cast<uint8_t>(seconds >> 24), static_cast<uint8_t>(seconds >> 16)};
    return Write(unit, reg::kClock, 2, b);
}

ModbusResult ControllerModbusMaster::ReadStatus(uint8_t unit, uint16_t& status) {
    uint8_t b[2];
    ModbusResult result = Read(unit, reg::kStatus, 1, b);
    if (result == kModbusSuccess) {
        status = ReadLittleEndian16(b);
    }
    return result;
}

// Writes the same register ReadStatus reads, with the start flag in the first byte and zero in the
// second.
ModbusResult ControllerModbusMaster::WriteMeasurementControl(uint8_t unit, bool start) {
    const uint8_t b[2] = {static_cast<uint8_t>(start ? 1 : 0), 0};
    return Write(unit, reg::kStatus, 1, b);
}

ModbusResult ControllerModbusMaster::ReadSensorRecords(uint8_t unit, int firstSlot, int count,
                                                       SensorRecord* destination, bool format68) {
    const size_t size = format68 ? kSensorRecordSize68 : kSensorRecordSize64;
    uint8_t buffer[3 * kSensorRecordSize68];
    // The buffer has room for three records of the longer format. A count below one or too large
    // is refused before anything is sent, and destination stays untouched.
    if (count < 1 || static_cast<size_t>(count) * size > sizeof buffer) {
        return kModbusIllegalDataValue;
    }
    // The address moves by one per slot, not by a record's length, while the length counts
    // registers: slot 5 is kSensorRecords + 5 in either format.
    ModbusResult result = Read(unit, static_cast<uint16_t>(reg::kSensorRecords + firstSlot),
                               static_cast<uint16_t>(count * SensorRegisters(format68)), buffer);
    if (result != kModbusSuccess) {
        return result;
    }
    for (int i = 0; i < count; ++i) {
        auto* slot = reinterpret_cast<uint8_t*>(&destination[i]);
        // Records lie size bytes apart in the reply but a whole SensorRecord apart in destination,
        // so the short format cannot be copied in one block.
        std::memcpy(slot, buffer + i * size, size);
        if (!format68) {
            // The short format carries no tail. Filling it with 0xFF gives callers a fixed value
            // there instead of whatever destination held before.
            std::memset(slot + kSensorRecordSize64, 0xFF,
                        kSensorRecordSize68 - kSensorRecordSize64);
        }
    }
    return result;
}

// The record is sent from its first byte; in the short format its tail is simply left out.
ModbusResult ControllerModbusMaster::WriteSensorRecord(uint8_t unit, int slot,
                                                       const SensorRecord& record, bool format68) {
    return Write(unit, static_cast<uint16_t>(reg::kSensorRecords + slot), SensorRegisters(format68),
                 &record);
}

// Fills destination directly and does not check count, so the caller must provide room for count
// whole records.
ModbusResult ControllerModbusMaster::ReadRelayRecords(uint8_t unit, int firstIndex, int count,
                                                      RelayRecord* destination) {
    return Read(unit, static_cast<uint16_t>(reg::kRelayRecords + firstIndex),
                static_cast<uint16_t>(count * sizeof(RelayRecord) / 2), destination);
}

ModbusResult ControllerModbusMaster::WriteRelayRecord(uint8_t unit, int index,
                                                      const RelayRecord& record) {
    return Write(unit, static_cast<uint16_t>(reg::kRelayRecords + index), sizeof(RelayRecord) / 2,
                 &record);
}

// Each slot takes one byte, two to a register, so count should be even: 5 would ask for 2
// registers and leave the fifth byte unfilled.
ModbusResult ControllerModbusMaster::ReadSensorStatus(uint8_t unit, int firstSlot, int count,
                                                      uint8_t* destination) {
    return Read(unit, static_cast<uint16_t>(reg::kSensorStatus + firstSlot),
                static_cast<uint16_t>(count / 2), destination);
}

// A float spans two registers, hence count * 2. As with the other tables, the address still
// advances by one per slot.
ModbusResult ControllerModbusMaster::ReadSensorValues(uint8_t unit, int firstSlot, int count,
                                                      float* destination) {
    return Read(unit, static_cast<uint16_t>(reg::kSensorValues + firstSlot),
                static_cast<uint16_t>(count * 2), destination);
}

// Packed like the sensor status, two entries to a register, so an even count is needed here too.
ModbusResult ControllerModbusMaster::ReadRelayStatus(uint8_t unit, int firstIndex, int count,
                                                     uint8_t* destination) {
    return Read(unit, static_cast<uint16_t>(reg::kRelayStatus + firstIndex),
                static_cast<uint16_t>(count / 2), destination);
}

ModbusResult ControllerModbusMaster::ReadBuiltInRelays(uint8_t unit, uint32_t& mask) {
    uint8_t bytes[4];
    ModbusResult result = Read(unit, reg::kBuiltInRelays, 2, bytes);
    if (result == kModbusSuccess) {
        mask = ReadLittleEndian32(bytes);
    }
    return result;
}

// Here the caller counts in registers, not bytes or entries: destination needs twice that many
// bytes.
ModbusResult ControllerModbusMaster::ReadJournalPointers(uint8_t unit, int registers,
                                                         uint8_t* destination) {
    return Read(unit, reg::kJournalPointers, static_cast<uint16_t>(registers), destination);
}

// The page number is sent as its four bytes lie in memory, without the explicit byte packing
// WriteCommand uses.
ModbusResult ControllerModbusMaster::WriteJournalPage(uint8_t unit, uint32_t page) {
    return Write(unit, reg::kJournalPage, 2, &page);
}

// Unlike the slot tables, registerAddress is used as given, with no base added; only the length is
// worked out from count.
ModbusResult ControllerModbusMaster::ReadJournalRecords(uint8_t unit, uint16_t registerAddress,
                                                        int count,
                                                        ControllerJournalRecord* destination) {
    return Read(unit, registerAddress,
                static_cast<uint16_t>(count * sizeof(ControllerJournalRecord) / 2), destination);
}

ModbusResult ControllerModbusMaster::ReadMeJournalRecords(uint8_t unit, uint16_t registerAddress,
                                                          int count,
                                                          ControllerMeJournalRecord* destination) {
    return Read(unit, registerAddress,
                static_cast<uint16_t>(count * sizeof(ControllerMeJournalRecord) / 2), destination);
}

// Stops at the first NUL or when the array is full, and leaves the rest zero: "abc" becomes three
// characters followed by zeros, and a longer password is cut. The fixed length lets the writers
// below copy kPasswordBytes without checking.
PasswordBytes ControllerModbusMaster::MakePasswordBytes(std::string_view password) {
    PasswordBytes bytes{};
    for (size_t i = 0; i < bytes.size() && i < password.size() && password[i] != '\0'; ++i) {
        bytes[i] = password[i];
    }
    return bytes;
}

ModbusResult ControllerModbusMaster::WriteAccess(uint8_t unit, bool login,
                                                 const PasswordBytes& password) {
    // The first register holds zero and then the login flag; the password follows from the second
    // register. It is sent when logging out as well.
    uint8_t frame[2 + kPasswordBytes] = {0x00, static_cast<uint8_t>(login ? 0x01 : 0x00)};
    std::memcpy(frame + 2, password.data(), kPasswordBytes);
    return Write(unit, reg::kAccess, sizeof frame / 2, frame);
}

// Sends the password alone, without the leading flag register WriteAccess puts before it.
ModbusResult ControllerModbusMaster::WriteNetworkPassword(uint8_t unit,
                                                          const PasswordBytes& password) {
    return Write(unit, reg::kNetworkPassword, kPasswordBytes / 2, password.data());
}

ModbusResult ControllerModbusMaster::WriteCommand(uint8_t unit, uint16_t code, uint16_t param1,
                                                  uint16_t param2) {
    // Each of the three values goes low byte first: a code of 0x0102 is sent as 02 01.
    const uint8_t b[6] = {static_cast<uint8_t>(code),   static_cast<uint8_t>(code >> 8),
                          static_cast<uint8_t>(param1), static_cast<uint8_t>(param1 >> 8),
                          static_cast<uint8_t>(param2), static_cast<uint8_t>(param2 >> 8)};
    return Write(unit, reg::kCommandMailbox, 3, b);
}

// Reads back from the address WriteCommand writes to, but only two registers. The second one
// carries the answer, value in its first byte and state in its second; the first register is not
// passed on.
ModbusResult ControllerModbusMaster::ReadCommandStatus(uint8_t unit, CommandStatus& status) {
    uint8_t b[4];
    ModbusResult result = Read(unit, reg::kCommandMailbox, 2, b);
    if (result == kModbusSuccess) {
        status.state = b[3];
        status.value = b[2];
    }
    return result;
}

ModbusResult ControllerModbusMaster::ReadScratchSensor(uint8_t unit, SensorRecord& record,
                                                       bool format68) {
    SensorRecord buffer;
    // A short-format reply leaves the tail of the buffer unwritten, so it is preset to 0xFF,
    // matching what ReadSensorRecords gives for the same format.
    std::memset(&buffer, 0xFF, sizeof buffer);
    ModbusResult result = Read(unit, reg::kScratchSensor, SensorRegisters(format68), &buffer);
    if (result == kModbusSuccess) {
        record = buffer;
    }
    return result;
}

ModbusResult ControllerModbusMaster::WriteScratchSensor(uint8_t unit, const SensorRecord& record,
                                                        bool format68) {
    return Write(unit, reg::kScratchSensor, SensorRegisters(format68), &record);
}

// Reads into a local record first, so a failed read leaves the caller's record as it was.
ModbusResult ControllerModbusMaster::ReadScratchRelay(uint8_t unit, RelayRecord& record) {
    RelayRecord buffer;
    ModbusResult result = Read(unit, reg::kScratchRelay, sizeof buffer / 2, &buffer);
    if (result == kModbusSuccess) {
        record = buffer;
    }
    return result;
}

ModbusResult ControllerModbusMaster::WriteScratchRelay(uint8_t unit, const RelayRecord& record) {
    return Write(unit, reg::kScratchRelay, sizeof record / 2, &record);
}

ModbusResult ControllerModbusMaster::ReadFoundBitmap(uint8_t unit,
                                                     std::array<uint8_t, 32>& bitmap) {
    std::array<uint8_t, 32> buffer;
    // 16 registers fill exactly the 32 bytes, or 256 bits, of the bitmap; the two numbers must
    // change together.
    ModbusResult result = Read(unit, reg::kFoundBitmap, 16, buffer.data());
    if (result == kModbusSuccess) {
        bitmap = buffer;
    }
    return result;
}

}  // namespace tavrin
