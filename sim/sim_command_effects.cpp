/*
 * Carries out mailbox commands on the controller state through a table that maps each code to an
 * effect function. The effects check their parameters first and return false before changing
 * anything. Adding a device takes several commands: a search fills the bitmap, a read copies the
 * found device into a scratch record, and an insert moves that record into a table and takes the
 * device off the bus list. Effects that alter a table also raise its changed flag, and most of
 * these write journal entries.
 */
#include "sim_command_effects.h"

#include <algorithm>
#include <cstring>

namespace tavrin {

namespace {

using Effect = bool (*)(SimControllerState&, uint16_t p1, uint16_t p2);

// Gives the slot index of an installed sensor, or -1. The comparison with sensorCount matters on
// the 8-sensor model: number 9 maps to slot 8, which exists in the array but not on that
// controller.
int OccupiedSlot(const SimControllerState& s, uint16_t number) {
    int slot = SimSlotOfNumber(number);
    if (slot < 0 || slot >= s.sensorCount || s.sensors[slot].record.IsEmpty()) {
        return -1;
    }
    return slot;
}

// The opposite test to OccupiedSlot. A taken slot and a number that names no slot both give -1, so
// callers cannot tell them apart.
int FreeSlot(const SimControllerState& s, uint16_t number) {
    int slot = SimSlotOfNumber(number);
    if (slot < 0 || slot >= s.sensorCount || !s.sensors[slot].record.IsEmpty()) {
        return -1;
    }
    return slot;
}

// Gives number - 1 when the relay's place is in the wanted state, otherwise -1. With `occupied`
// true a filled record passes, with false an empty one. The range check must come first because
// the number indexes the array.
int RelayIndex(const SimControllerState& s, uint16_t number, bool occupied) {
    if (number < 1 || number > kMaxRelays) {
        return -1;
    }
    int index = number - 1;
    return s.relays[index].record.IsEmpty() != occupied ? index : -1;
}

// Resets the whole slot, script and reading included, so that a sensor placed here later inherits
// nothing. The record then gets the 0xFF image that marks an unused slot. Callers raise the
// changed flag themselves.
void ClearSensor(SimControllerState& s, int slot) {
    s.sensors[slot] = SimSensorSlot{};
    s.sensors[slot].record = SimEmptySensorRecord();
}

// Serial number of a new device, as the two journal parameters carry it.
void LogNewDevice(SimControllerState& s, uint16_t classBit, uint16_t number, const char* serial) {
    uint32_t p[2];
    // Copies exactly eight serial bytes, in the host's byte order; memcpy avoids any alignment
    // demand on the char field.
    std::memcpy(p, serial, sizeof p);
    s.LogEvent(classBit, number, p[0], p[1]);
}

// Every sensor link equal to `from` becomes `to`; true when one changed.
bool Relink(SimControllerState& s, uint32_t from, uint32_t to) {
    bool changed = false;
    for (int slot = 0; slot < s.sensorCount; ++slot) {
        SensorRecord& r = s.sensors[slot].record;
        if (r.IsEmpty()) {
            continue;
        }
        // relayLinks packs three 10-bit relay numbers into its low 30 bits; the top two bits are
        // left alone. Changing 5 to 9 in the middle field turns 5 << 10 (5120) into 9 << 10
        // (9216). `to` has to fit in 10 bits or it would spill into the next field.
        for (int shift : {0, 10, 20}) {
            if (((r.relayLinks >> shift) & 0x3FF) == from) {
                r.relayLinks = (r.relayLinks & ~(0x3FFu << shift)) | (to << shift);
                changed = true;
            }
        }
    }
    return changed;
}

// Sets all three links of each installed sensor to kNoRelay and keeps the top two bits of the
// word. It does not raise sensorTableChanged, so callers do.
void UnlinkAll(SimControllerState& s) {
    for (int slot = 0; slot < s.sensorCount; ++slot) {
        SensorRecord& r = s.sensors[slot].record;
        if (!r.IsEmpty()) {
            r.relayLinks =
                (r.relayLinks & 0xC0000000u) | kNoRelay | (kNoRelay << 10) | (kNoRelay << 20);
        }
    }
}

// Leaves the sensors' relay links as they are. NewNetworkKeepLinks relies on that, while
// NewNetwork unlinks or clears the sensors separately.
void ClearRelays(SimControllerState& s) {
    for (auto& relay : s.relays) {
        relay = SimRelaySlot{};
        relay.record = SimEmptyRelayRecord();
    }
    s.relayTableChanged = true;
}

// With passiveOnly set, active sensors stay in place. The changed flag is raised even if no slot
// was cleared.
void ClearSensors(SimControllerState& s, bool passiveOnly) {
    for (int slot = 0; slot < s.sensorCount; ++slot) {
        if (!s.sensors[slot].record.IsEmpty() &&
            (!passiveOnly || s.sensors[slot].record.IsPassive())) {
            ClearSensor(s, slot);
        }
    }
    s.sensorTableChanged = true;
}

bool TogglePassive(SimControllerState& s, uint16_t p1, uint16_t) {
    int slot = OccupiedSlot(s, p1);
    if (slot < 0) {
        return false;
    }
    s.sensors[slot].record.flags ^= kSensorPassive;
    // Logged after the flip, so the entry carries the new state: 1 for passive, 0 for active.
    s.LogNetwork(kSimNetPassive, s.sensors[slot].record.IsPassive() ? 1 : 0, SimSensorNumber(slot));
    s.sensorTableChanged = true;
    return true;
}

bool RemoveSensor(SimControllerState& s, uint16_t p1, uint16_t) {
    int slot = OccupiedSlot(s, p1);
    if (slot < 0) {
        return false;
    }
    ClearSensor(s, slot);
    // The number is rebuilt from the slot, so a sensor addressed as 64 is journalled as 65, the
    // number its slot is shown under.
    s.LogNetwork(kSimNetSensorRemoved, SimSensorNumber(slot));
    s.sensorTableChanged = true;
    return true;
}

// Moves the whole slot, so script and reading go with the record. Moving a sensor onto itself
// fails, since one slot cannot be both occupied and free. The journal shows a removal followed by
// an addition.
bool MoveSensor(SimControllerState& s, uint16_t p1, uint16_t p2) {
    int from = OccupiedSlot(s, p1);
    int to = FreeSlot(s, p2);
    if (from < 0 || to < 0) {
        return false;
    }
    s.sensors[to] = s.sensors[from];
    ClearSensor(s, from);
    s.LogNetwork(kSimNetSensorRemoved, SimSensorNumber(from));
    s.LogNetwork(kSimNetSensorAdded, SimSensorNumber(to));
    s.sensorTableChanged = true;
    return true;
}

bool RemoveRelay(SimControllerState& s, uint16_t p1, uint16_t) {
    int index = RelayIndex(s, p1, true);
    if (index < 0) {
        return false;
    }
    s.relays[index] = SimRelaySlot{};
    s.relays[index].record = SimEmptyRelayRecord();
    // Sensors must not keep pointing at a relay that is gone. The |= keeps a flag that was already
    // raised when no link matched.
    s.sensorTableChanged |= Relink(s, p1, kNoRelay);
    s.LogNetwork(kSimNetRelayRemoved, p1);
    s.relayTableChanged = true;
    return true;
}

bool MoveRelay(SimControllerState& s, uint16_t p1, uint16_t p2) {
    int from = RelayIndex(s, p1, true);
    int to = RelayIndex(s, p2, false);
    if (from < 0 || to < 0) {
        return false;
    }
    s.relays[to] = s.relays[from];
    s.relays[from] = SimRelaySlot{};
    s.relays[from].record = SimEmptyRelayRecord();
    // Links follow the relay to its new number, so the sensors go on driving the same device.
    s.sensorTableChanged |= Relink(s, p1, p2);
    s.LogNetwork(kSimNetRelayRemoved, p1);
    s.LogNetwork(kSimNetRelayAdded, p2);
    s.relayTableChanged = true;
    return true;
}

// p2 is a bit mask: 1 clears sensors, 2 clears relays, 4 clears passive sensors only, 8 resets the
// links. Bits 1 and 2 share one journal entry, so p2 = 3 logs a single entry with value 3. A mask
// with none of these bits succeeds and changes nothing.
bool ClearLists(SimControllerState& s, uint16_t, uint16_t p2) {
    if (p2 & 1) {
        ClearSensors(s, false);
    }
    if (p2 & 2) {
        ClearRelays(s);
    }
    if (p2 & 3) {
        s.LogNetwork(kSimNetListsCleared, p2 & 3);
    }
    if (p2 & 4) {
        ClearSensors(s, true);
        s.LogNetwork(kSimNetPassiveRemoved, 0);
    }
    if (p2 & 8) {
        UnlinkAll(s);
        s.sensorTableChanged = true;
    }
    return true;
}

// Sensors and relays are looked up separately, so one of each may share an address. The pointer
// goes into s.devices and is valid only until that vector grows or shrinks.
SimBusDevice* FindDevice(SimControllerState& s, bool sensor, uint16_t busAddress) {
    auto it = std::find_if(s.devices.begin(), s.devices.end(), [&](const SimBusDevice& d) {
        return d.isSensor == sensor && d.busAddress == busAddress;
    });
    return it == s.devices.end() ? nullptr : &*it;
}

// Copies the found sensor into the scratch record, from which InsertSensor takes it. The device
// itself stays on the bus list. Outside the 8-sensor model the four extension bytes are blanked to
// 0xFF.
bool ReadFoundSensor(SimControllerState& s, uint16_t p1, uint16_t) {
    const SimBusDevice* device = FindDevice(s, true, p1);
    if (device == nullptr) {
        return false;
    }
    s.scratchSensor = device->sensor;
    if (!s.model8) {
        std::memset(&s.scratchSensor.extension, 0xFF, 4);
    }
    return true;
}

bool ReadFoundRelay(SimControllerState& s, uint16_t p1, uint16_t) {
    const SimBusDevice* device = FindDevice(s, false, p1);
    if (device == nullptr) {
        return false;
    }
    s.scratchRelay = device->relay;
    return true;
}

// Gives a waiting device a new address within the Modbus unit range 1 to 247, which also makes the
// narrowing cast lossless. Sensors are tried first, so if a sensor and a relay share p1, the
// sensor is the one changed. Only a device of the same kind blocks the target address, and p1
// equal to p2 succeeds.
bool ReassignDevice(SimControllerState& s, uint16_t p1, uint16_t p2) {
    if (p2 < 1 || p2 > 247) {
        return false;
    }
    for (bool sensor : {true, false}) {
        SimBusDevice* device = FindDevice(s, sensor, p1);
        if (device != nullptr) {
            if (p1 != p2 && FindDevice(s, sensor, p2) != nullptr) {
                return false;
            }
            device->busAddress = static_cast<uint8_t>(p2);
            return true;
        }
    }
    return false;
}

// Records each matching address as one bit: address 10 sets bit 2 of byte 1. Both kinds of search
// share the bitmap, so each search replaces the previous result. Finding nothing still counts as
// success.
bool Search(SimControllerState& s, bool sensors) {
    s.foundBitmap.fill(0);
    for (const SimBusDevice& device : s.devices) {
        if (device.isSensor == sensors) {
            s.foundBitmap[device.busAddress / 8] |=
                static_cast<uint8_t>(1u << (device.busAddress % 8));
        }
    }
    return true;
}

bool SearchSensors(SimControllerState& s, uint16_t, uint16_t) {
    return Search(s, true);
}
bool SearchRelays(SimControllerState& s, uint16_t, uint16_t) {
    return Search(s, false);
}
bool ResetRelays(SimControllerState&, uint16_t, uint16_t) {
    return true;
}

// Clearing the tables leaves the devices on the wire: a later search finds each at its old
// number, carrying only what the device itself knows (no name, thresholds or links).
void ReturnTablesToBus(SimControllerState& s, bool sensors) {
    // Has to run before the tables are cleared, because the devices are rebuilt from the installed
    // records.
    if (sensors) {
        for (int slot = 0; slot < s.sensorCount; ++slot) {
            const SensorRecord& installed = s.sensors[slot].record;
            if (installed.IsEmpty()) {
                continue;
            }
            SimBusDevice device;
            device.isSensor = true;
            device.busAddress = static_cast<uint8_t>(SimSensorNumber(slot));
            device.sensor = installed;
            std::memset(device.sensor.name, 0xFF, sizeof device.sensor.name);
            std::memset(&device.sensor.threshold1, 0xFF, sizeof device.sensor.threshold1);
            std::memset(&device.sensor.threshold2, 0xFF, sizeof device.sensor.threshold2);
            device.sensor.relayLinks = kNoRelay | (kNoRelay << 10) | (kNoRelay << 20);
            // Keeps this one flag bit and clears every other, so the passive mark is not carried
            // over.
            device.sensor.flags &= kSensorThreshold1Lower;
            s.devices.push_back(device);
        }
    }
    for (int index = 0; index < kMaxRelays; ++index) {
        if (!s.relays[index].record.IsEmpty()) {
            SimBusDevice device;
            device.isSensor = false;
            device.busAddress = static_cast<uint8_t>(index + 1);
            device.relay = s.relays[index].record;
            std::memset(device.relay.name, 0xFF, sizeof device.relay.name);
            s.devices.push_back(device);
        }
    }
}

// The 8-sensor model keeps its sensors and only loses their links, so just the relays go back to
// the bus there. The other model returns and clears both tables.
bool NewNetwork(SimControllerState& s, uint16_t, uint16_t) {
    ReturnTablesToBus(s, !s.model8);
    ClearRelays(s);
    if (s.model8) {
        UnlinkAll(s);
        s.sensorTableChanged = true;
    } else {
        ClearSensors(s, false);
    }
    s.LogNetwork(kSimNetNew, 0);
    return true;
}

// Sensor links keep their relay numbers, so a relay inserted again under its old number is linked
// at once.
bool NewNetworkKeepLinks(SimControllerState& s, uint16_t, uint16_t) {
    ReturnTablesToBus(s, false);
    ClearRelays(s);
    s.LogNetwork(kSimNetNew, 0);
    return true;
}

// Found devices that joined the network no longer wait on the bus.
void ForgetDevice(SimControllerState& s, bool sensor, const char* serial) {
    // Matches by serial rather than address, since a device may be inserted under a number other
    // than its bus address. All eight bytes are compared, and every entry of that kind with the
    // same serial goes.
    std::erase_if(s.devices, [&](const SimBusDevice& d) {
        const char* own = sensor ? d.sensor.serial : d.relay.serial;
        return d.isSensor == sensor && std::memcmp(own, serial, 8) == 0;
    });
}

// Installs the scratch record at a free number; an empty scratch record, as after start, is
// refused. The slot is reset first, so the new sensor begins with the default script.
bool InsertSensor(SimControllerState& s, uint16_t p1, uint16_t) {
    int slot = FreeSlot(s, p1);
    if (slot < 0 || s.scratchSensor.IsEmpty()) {
        return false;
    }
    SimSensorSlot& sensor = s.sensors[slot];
    sensor = SimSensorSlot{};
    sensor.record = s.scratchSensor;
    if (!s.model8) {
        std::memset(&sensor.record.extension, 0xFF, 4);
    }
    uint16_t number = SimSensorNumber(slot);
    LogNewDevice(s, kJournalNewSensor, number, sensor.record.serial);
    s.LogNetwork(kSimNetSensorAdded, number);
    ForgetDevice(s, true, sensor.record.serial);
    s.sensorTableChanged = true;
    return true;
}

bool InsertRelay(SimControllerState& s, uint16_t p1, uint16_t) {
    int index = RelayIndex(s, p1, false);
    if (index < 0 || s.scratchRelay.IsEmpty()) {
        return false;
    }
    s.relays[index] = SimRelaySlot{};
    s.relays[index].record = s.scratchRelay;
    LogNewDevice(s, kJournalNewRelay, p1, s.scratchRelay.serial);
    s.LogNetwork(kSimNetRelayAdded, p1);
    ForgetDevice(s, false, s.scratchRelay.serial);
    s.relayTableChanged = true;
    return true;
}

// p2 is a bit mask. Events are cleared first, so with p2 = 7 the entries for the later clears
// survive in the event journal. Bit 4 is ignored without a measurement journal, and the command
// still succeeds.
bool ClearJournals(SimControllerState& s, uint16_t, uint16_t p2) {
    // Each clear is journalled in the (possibly just cleared) event journal.
    if (p2 & 1) {
        s.events.Clear();
        s.LogSetting(10, 0);
    }
    if (p2 & 2) {
        s.thresholds.Clear();
        s.LogSetting(11, 0);
    }
    if ((p2 & 4) && s.hasMeJournal) {
        s.measurements.Clear();
        s.LogSetting(12, 0);
    }
    return true;
}

// Stamps the sensor with the controller's own time, clock offset included. p2 goes only into the
// journal entry.
bool Calibrate(SimControllerState& s, uint16_t p1, uint16_t p2) {
    int slot = OccupiedSlot(s, p1);
    if (slot < 0) {
        return false;
    }
    s.sensors[slot].record.calibrationDate = s.ControllerTime();
    s.LogNetwork(kSimNetCalibrated, p2, SimSensorNumber(slot));
    s.sensorTableChanged = true;
    return true;
}

struct CommandEntry {
    uint16_t code;
    Effect effect;
    // Tested in SimIsKnownCommand but not in SimApplyCommand.
    bool model8Only;
};

constexpr CommandEntry kCommands[] = {
    {kSimCmdTogglePassive, TogglePassive, false},
    {kSimCmdRemoveSensor, RemoveSensor, false},
    {kSimCmdMoveSensor, MoveSensor, false},
    {kSimCmdRemoveRelay, RemoveRelay, false},
    {kSimCmdMoveRelay, MoveRelay, false},
    {kSimCmdClearLists, ClearLists, false},
    {kSimCmdReadFoundSensor, ReadFoundSensor, false},
    {kSimCmdReadFoundRelay, ReadFoundRelay, false},
    {kSimCmdReassignDevice, ReassignDevice, false},
    {kSimCmdSearchSensors, SearchSensors, false},
    {kSimCmdSearchRelays, SearchRelays, false},
    {kSimCmdResetRelays, ResetRelays, false},
    {kSimCmdNewNetwork, NewNetwork, false},
    {kSimCmdInsertSensor, InsertSensor, false},
    {kSimCmdInsertRelay, InsertRelay, false},
    {kSimCmdNewNetworkKeepLinks, NewNetworkKeepLinks, true},
    {kSimCmdClearJournals, ClearJournals, false},
    {kSimCmdCalibrate, Calibrate, false},
};

// The abort code is not in the table, so it comes back as nullptr here; the runner handles it
// before any lookup.
const CommandEntry* FindCommand(uint16_t code) {
    for (const CommandEntry& entry : kCommands) {
        if (entry.code == code) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

bool SimIsKnownCommand(const SimControllerState& state, uint16_t code) {
    const CommandEntry* entry = FindCommand(code);
    return entry != nullptr && (!entry->model8Only || state.model8);
}

bool SimIsSearchCommand(uint16_t code) {
    return code == kSimCmdSearchSensors || code == kSimCmdSearchRelays;
}

// Does not check the model, so a caller has to ask SimIsKnownCommand first, as the runner does in
// Start.
bool SimApplyCommand(SimControllerState& state, uint16_t code, uint16_t p1, uint16_t p2) {
    const CommandEntry* entry = FindCommand(code);
    return entry != nullptr && entry->effect(state, p1, p2);
}

}  // namespace tavrin
