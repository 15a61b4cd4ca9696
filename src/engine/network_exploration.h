#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/relay_record.h"
#include "model/sensor_record.h"
#include "model/text_forms.h"

namespace tavrin {

struct ControllerSnapshot;

// What an exploration of a controller's network decides once the found devices are read:
// which of them are new and with which records they join the tables.

enum class ExplorationMode {
    kNewNetwork = 0,              // tables cleared; every found device is new
    kNewNetworkKeepSettings = 1,  // as 0, but a sensor still there gets its saved settings back
    kAddDevices = 2,              // only devices missing from the tables
};

using SensorTable = std::array<SensorRecord, kMaxSensorSlots>;
using RelayTable = std::array<RelayRecord, kMaxRelays>;
using FoundSensorRecords = std::array<SensorRecord, 256>;
using FoundRelayRecords = std::array<RelayRecord, 256>;

struct SensorToInsert {
    uint8_t address;  // bus address as found, the sensor number once valid
    SensorRecord record;
};

struct RelayToInsert {
    uint8_t address;
    RelayRecord record;
};

// Flags of a sensor joining the network: threshold 1 an upper limit, sound on both
// thresholds, active.
inline constexpr uint32_t kNewSensorFlags = 0x7FFFFFFEu;

// Sensor numbers that name a table slot: 1..63 and 65.
constexpr bool IsValidSensorNumber(unsigned number) {
    return SlotOfSensorNumber(number) >= 0;
}

// The record a found sensor joins the table with: its identity, unit, calibration, range and
// extension word; no name, thresholds or relay links; the component's preset thresholds when
// its unit matches and its range lies within 5 % of the preset's.
SensorRecord MakeNewSensorRecord(const SensorRecord& found);

// A found sensor keeps its bus address as its number only when that names a table slot and,
// when devices are added to a table, no other sensor holds that slot: a controller refuses an
// insert into a taken slot. Otherwise the operator gives it a free number, or it is left out.
// (The table of a new network starts empty.)
bool NeedsNewSensorNumber(ExplorationMode mode, uint8_t number, const SensorTable& table);

// The sensors to insert, in the order found. `saved` is the table before a new network was
// created (mode 1), `table` the controller's table now (mode 2). Found addresses whose
// record was not read are left out.
std::vector<SensorToInsert> BuildSensorsToInsert(ExplorationMode mode,
                                                 const std::vector<uint8_t>& found,
                                                 const FoundSensorRecords& records,
                                                 const SensorTable& saved,
                                                 const SensorTable& table);

// The relays to insert: every found relay not already in the relay table with the same
// serial number. Addresses that are no relay number (0, 248..255) are left out.
std::vector<RelayToInsert> BuildRelaysToInsert(const std::vector<uint8_t>& found,
                                               const FoundRelayRecords& records,
                                               const RelayTable& table);

// Sensor numbers free for a sensor found at an address that is no slot: in slot order, those
// whose slot is empty in `table` and that are not in `taken`.
std::vector<uint8_t> FreeSensorNumbers(const SensorTable& table, const std::vector<uint8_t>& taken);

// The controller's tables in a snapshot; all slots empty when it has none.
SensorTable ReadSensorTable(const ControllerSnapshot& controller);
RelayTable ReadRelayTable(const ControllerSnapshot& controller);

// Progress of the insertion stages, 0..100.
constexpr int InsertionProgress(size_t inserted, size_t remaining) {
    const size_t total = inserted + remaining;
    return total == 0 ? 100 : static_cast<int>(inserted * 100 / total);
}

}  // namespace tavrin
