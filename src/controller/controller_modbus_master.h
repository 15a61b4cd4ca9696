#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "controller/controller_registers.h"
#include "controller/password_bytes.h"
#include "modbus/modbus_master.h"
#include "model/journal_records.h"
#include "model/relay_record.h"
#include "model/sensor_record.h"

namespace tavrin {

// The controller's protocol over the Modbus master: one exchange per register of the map.
// Data blocks travel as the controller's memory images (little-endian numbers in the order
// the bytes travel); only the clock has its own byte order. Every exchange is tried up to
// five times except the identification probe, which is sent once.
class ControllerModbusMaster : public ModbusMaster {
public:
    using ModbusMaster::ModbusMaster;

    ModbusResult ReadSignature(uint8_t unit, uint32_t& signature);
    ModbusResult ReadFirmwareNumber(uint8_t unit, uint32_t& number);
    ModbusResult ReadFirmwareText(uint8_t unit, char (&text)[16]);
    ModbusResult ReadClock(uint8_t unit, uint32_t& seconds);
    ModbusResult WriteClock(uint8_t unit, uint32_t seconds);
    ModbusResult ReadStatus(uint8_t unit, uint16_t& status);
    ModbusResult WriteMeasurementControl(uint8_t unit, bool start);

    // Reads count records of 64 (format68 false) or 68 bytes into consecutive 68-byte slots
    // of destination; the 64-byte form gets its last four bytes set to 0xFF. On failure the
    // destination is left as it was.
    ModbusResult ReadSensorRecords(uint8_t unit, int firstSlot, int count,
                                   SensorRecord* destination, bool format68);
    ModbusResult WriteSensorRecord(uint8_t unit, int slot, const SensorRecord& record,
                                   bool format68);
    ModbusResult ReadRelayRecords(uint8_t unit, int firstIndex, int count,
                                  RelayRecord* destination);
    ModbusResult WriteRelayRecord(uint8_t unit, int index, const RelayRecord& record);

    // count must be even: two status bytes per register.
    ModbusResult ReadSensorStatus(uint8_t unit, int firstSlot, int count, uint8_t* destination);
    ModbusResult ReadSensorValues(uint8_t unit, int firstSlot, int count, float* destination);
    ModbusResult ReadRelayStatus(uint8_t unit, int firstIndex, int count, uint8_t* destination);
    ModbusResult ReadBuiltInRelays(uint8_t unit, uint32_t& mask);

    ModbusResult ReadJournalPointers(uint8_t unit, int registers, uint8_t* destination);
    ModbusResult WriteJournalPage(uint8_t unit, uint32_t page);
    // registerAddress is the journal's base plus the place within the selected page.
    ModbusResult ReadJournalRecords(uint8_t unit, uint16_t registerAddress, int count,
                                    ControllerJournalRecord* destination);
    ModbusResult ReadMeJournalRecords(uint8_t unit, uint16_t registerAddress, int count,
                                      ControllerMeJournalRecord* destination);

    ModbusResult WriteAccess(uint8_t unit, bool login, const PasswordBytes& password);
    ModbusResult WriteNetworkPassword(uint8_t unit, const PasswordBytes& password);
    ModbusResult WriteCommand(uint8_t unit, uint16_t code, uint16_t param1, uint16_t param2);
    ModbusResult ReadCommandStatus(uint8_t unit, CommandStatus& status);
    ModbusResult ReadScratchSensor(uint8_t unit, SensorRecord& record, bool format68);
    ModbusResult WriteScratchSensor(uint8_t unit, const SensorRecord& record, bool format68);
    ModbusResult ReadScratchRelay(uint8_t unit, RelayRecord& record);
    ModbusResult WriteScratchRelay(uint8_t unit, const RelayRecord& record);
    ModbusResult ReadFoundBitmap(uint8_t unit, std::array<uint8_t, 32>& bitmap);

    // The 8 password bytes as sent: the text up to its first NUL or 8 characters, then zeros.
    static PasswordBytes MakePasswordBytes(std::string_view password);

private:
    ModbusResult Read(uint8_t unit, uint16_t address, uint16_t registers, void* destination,
                      bool retry = true);
    ModbusResult Write(uint8_t unit, uint16_t address, uint16_t registers, const void* source);
};

}  // namespace tavrin
