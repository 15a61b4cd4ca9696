/*
 * Turns the records read from devices found on a network into records ready for a controller's
 * sensor and relay tables. The functions keep no state; everything they compare comes in as
 * arguments. ReadSensorTable and ReadRelayTable take the tables from a snapshot, and the two
 * builders walk the found addresses, drop empty records and match serial numbers against those
 * tables. To keep settings, the saved table must be read before the old one is cleared. The sensor
 * builder also returns sensors whose address cannot serve as their number; NeedsNewSensorNumber
 * picks these out and FreeSensorNumbers offers replacements.
 */
#include "engine/network_exploration.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/controller_snapshot.h"
#include "model/gas_preset_table.h"

namespace tavrin {
namespace {

// Compares the whole field byte by byte, so two serials that are both unset count as the same.
bool SameSerial(const SensorRecord& a, const SensorRecord& b) {
    return std::memcmp(a.serial, b.serial, sizeof a.serial) == 0;
}

bool Contains(const std::vector<uint8_t>& list, unsigned value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

void ApplyPreset(const SensorRecord& found, SensorRecord& record) {
    const GasPreset* preset = FindGasPreset(FieldText(found.cas));
    if (preset == nullptr) {
        return;
    }
    // The direction of threshold 1 follows the preset even if the unit or range check below fails
    // and the threshold values stay unset.
    if (preset->threshold1Lower) {
        record.flags |= kSensorThreshold1Lower;
    } else {
        record.flags &= ~uint32_t{kSensorThreshold1Lower};
    }
    if (IsNotSet(found.range) || FieldText(found.unitCode) != preset->unitCode) {
        return;
    }
    const float range = found.range;
    // The tolerance is 5 % of the larger range. With a preset range of 100, a found range of 96
    // passes (4 < 5) and 94 does not (6 >= 5).
    if (std::fabs(range - preset->range) >= 0.05f * std::max(range, preset->range)) {
        return;
    }
    // A preset value of 0 or less means no preset for that threshold; the field stays unset.
    if (preset->threshold1 > 0) {
        record.threshold1 = preset->threshold1;
    }
    if (preset->threshold2 > 0) {
        record.threshold2 = preset->threshold2;
    }
}

// Mode 1: a sensor found again at its old number takes back what the operator had set.
void RestoreSettings(const SensorRecord& saved, SensorRecord& record) {
    // Runs after the preset and overrides it, unset thresholds included. Serial, calibration and
    // range stay as just read, and the passive bit is dropped so the sensor joins active.
    std::memcpy(record.name, saved.name, sizeof record.name);
    record.threshold1 = saved.threshold1;
    record.threshold2 = saved.threshold2;
    record.relayLinks = saved.relayLinks;
    record.flags = saved.flags & ~uint32_t{kSensorPassive};
}

}  // namespace

SensorRecord MakeNewSensorRecord(const SensorRecord& found) {
    SensorRecord record;
    // 0xFF means "not set", so the name, thresholds and relay links, which are not copied below,
    // start out unset.
    std::memset(&record, 0xFF, sizeof record);
    std::memcpy(record.serial, found.serial, sizeof record.serial);
    std::memcpy(record.cas, found.cas, sizeof record.cas);
    std::memcpy(record.unitCode, found.unitCode, sizeof record.unitCode);
    record.calibrationDate = found.calibrationDate;
    record.range = found.range;
    record.extension = found.extension;
    // Must come before ApplyPreset, which changes a single bit of these flags.
    record.flags = kNewSensorFlags;
    ApplyPreset(found, record);
    return record;
}

std::vector<SensorToInsert> BuildSensorsToInsert(ExplorationMode mode,
                                                 const std::vector<uint8_t>& found,
                                                 const FoundSensorRecords& records,
                                                 const SensorTable& saved,
                                                 const SensorTable& table) {
    std::vector<SensorToInsert> list;
    for (uint8_t address : found) {
        const SensorRecord& read = records[address];
        if (read.IsEmpty()) {
            continue;
        }
        SensorRecord record = MakeNewSensorRecord(read);
        const int slot = SlotOfSensorNumber(address);
        // A sensor at an address without a slot skips both branches and is still listed, to be
        // given a number later.
        if (slot >= 0 && mode == ExplorationMode::kNewNetworkKeepSettings) {
            const SensorRecord& old = saved[static_cast<size_t>(slot)];
            if (!old.IsEmpty() && SameSerial(old, read)) {
                RestoreSettings(old, record);
            }
        } else if (slot >= 0 && mode == ExplorationMode::kAddDevices) {
            const SensorRecord& present = table[static_cast<size_t>(slot)];
            // Only the same sensor is left out. A different one at an occupied number stays in the
            // list and needs another number.
            if (!present.IsEmpty() && SameSerial(present, read)) {
                continue;
            }
        }
        list.push_back({address, record});
    }
    return list;
}

bool NeedsNewSensorNumber(ExplorationMode mode, uint8_t number, const SensorTable& table) {
    const int slot = SlotOfSensorNumber(number);
    if (slot < 0) {
        return true;
    }
    // In the new-network modes the table is not looked at, so it may still hold old entries.
    return mode == ExplorationMode::kAddDevices && !table[static_cast<size_t>(slot)].IsEmpty();
}

std::vector<RelayToInsert> BuildRelaysToInsert(const std::vector<uint8_t>& found,
                                               const FoundRelayRecords& records,
                                               const RelayTable& table) {
    std::vector<RelayToInsert> list;
    for (uint8_t address : found) {
        // Checked before indexing: address 0 would otherwise reach entry -1 of the table.
        if (address < 1 || address > kMaxRelays || records[address].IsEmpty()) {
            continue;
        }
        const RelayRecord& read = records[address];
        const RelayRecord& present = table[address - 1u];
        // A relay whose number is held by one with another serial is still listed, under its found
        // address.
        if (!present.IsEmpty() &&
            std::memcmp(present.serial, read.serial, sizeof read.serial) == 0) {
            continue;
        }
        RelayRecord record;
        std::memcpy(record.serial, read.serial, sizeof record.serial);
        std::memset(record.name, 0xFF, sizeof record.name);
        list.push_back({address, record});
    }
    return list;
}

std::vector<uint8_t> FreeSensorNumbers(const SensorTable& table,
                                       const std::vector<uint8_t>& taken) {
    std::vector<uint8_t> free;
    for (size_t slot = 0; slot < table.size(); ++slot) {
        const unsigned number = SensorNumber(static_cast<unsigned>(slot));
        // `taken` holds sensor numbers, not slots: if 5 was already handed out but not yet
        // inserted, its slot is empty and only this list keeps it from being offered twice.
        if (table[slot].IsEmpty() && !Contains(taken, number)) {
            free.push_back(static_cast<uint8_t>(number));
        }
    }
    return free;
}

SensorTable ReadSensorTable(const ControllerSnapshot& controller) {
    SensorTable table;
    for (int slot = 0; slot < kMaxSensorSlots; ++slot) {
        // The table starts uninitialised, so a slot that cannot be read is filled with 0xFF to
        // count as empty.
        if (!controller.GetSensorRecord(slot, table[slot])) {
            std::memset(&table[slot], 0xFF, sizeof table[slot]);
        }
    }
    return table;
}

RelayTable ReadRelayTable(const ControllerSnapshot& controller) {
    RelayTable table;
    for (int index = 0; index < kMaxRelays; ++index) {
        if (!controller.GetRelayRecord(index, table[index])) {
            std::memset(&table[index], 0xFF, sizeof table[index]);
        }
    }
    return table;
}

}  // namespace tavrin
