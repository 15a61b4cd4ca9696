// Journal entries for sensor and relay records written directly over the register map.
#include <cstring>

#include "sim_command_effects.h"

namespace tavrin {

namespace {

uint32_t Bits(float value) {
    return SimFloatBits(value);
}

// One journalled field of a sensor record: how to read its value and which kind it is.
struct SensorField {
    // Gives a comparison key, which for the first field differs from the value that is journalled.
    uint32_t (*value)(const SensorRecord&);
    // Takes the record because the kind can depend on its flags, as Threshold1Kind does.
    uint32_t (*kind)(const SensorRecord&);
};

uint32_t Threshold1Kind(const SensorRecord& r) {
    return (r.flags & kSensorThreshold1Lower) ? kSimNetThreshold1Lower : kSimNetThreshold1;
}

// Both sound bits form one field, so changing the two in one write gives a single entry.
constexpr uint32_t kSoundBits = kSensorSoundThreshold1 | kSensorSoundThreshold2;

// The first entry mixes the lower-threshold flag into its key, so flipping just that flag counts
// as a change even when the number stays the same. JournalValue recognises this entry by its
// position, so it has to stay first.
const SensorField kSensorFields[] = {
    {[](const SensorRecord& r) { return Bits(r.threshold1) ^ (r.flags & kSensorThreshold1Lower); },
     Threshold1Kind},
    {[](const SensorRecord& r) { return Bits(r.threshold2); },
     [](const SensorRecord&) -> uint32_t { return kSimNetThreshold2; }},
    {[](const SensorRecord& r) { return r.Threshold1Relay(); },
     [](const SensorRecord&) -> uint32_t { return kSimNetRelay1; }},
    {[](const SensorRecord& r) { return r.Threshold2Relay(); },
     [](const SensorRecord&) -> uint32_t { return kSimNetRelay2; }},
    {[](const SensorRecord& r) { return r.FaultRelay(); },
     [](const SensorRecord&) -> uint32_t { return kSimNetFaultRelay; }},
    {[](const SensorRecord& r) { return r.flags & kSoundBits; },
     [](const SensorRecord&) -> uint32_t { return kSimNetSound; }},
    {[](const SensorRecord& r) -> uint32_t { return r.IsPassive() ? 1 : 0; },
     [](const SensorRecord&) -> uint32_t { return kSimNetPassive; }},
    {[](const SensorRecord& r) { return Bits(r.extension); },
     [](const SensorRecord&) -> uint32_t { return kSimNetLowerLimit; }},
    {[](const SensorRecord& r) { return Bits(r.range); },
     [](const SensorRecord&) -> uint32_t { return kSimNetUpperLimit; }},
};

// The value journalled for a field: the threshold itself, not the comparison key above.
uint32_t JournalValue(const SensorField& field, const SensorRecord& r) {
    // Compares addresses, so the field must be a reference into kSensorFields; a copy would miss
    // this case and journal the mixed key.
    if (&field == &kSensorFields[0]) {
        return Bits(r.threshold1);
    }
    return field.value(r);
}

}  // namespace

// Call this after the new record is in the slot, with a copy of the old one in `before`. An
// unchanged record leaves no trace, so rewriting the same bytes neither logs nor marks the table.
void SimJournalSensorWrite(SimControllerState& s, int slot, const SensorRecord& before) {
    const SensorRecord& after = s.sensors[slot].record;
    uint16_t number = SimSensorNumber(slot);
    if (std::memcmp(&before, &after, s.SensorRecordBytes()) == 0) {
        return;
    }
    // Set for a difference in any compared byte, including fields that have no journal entry of
    // their own.
    s.sensorTableChanged = true;
    // A new sensor is logged as a whole, with eight serial bytes as two words; returning here
    // keeps its initial settings from being logged as separate changes.
    if (before.IsEmpty() && !after.IsEmpty()) {
        uint32_t p[2];
        std::memcpy(p, after.serial, sizeof p);
        s.LogEvent(kJournalNewSensor, number, p[0], p[1]);
        s.LogNetwork(kSimNetSensorAdded, number);
        return;
    }
    if (after.IsEmpty()) {
        s.LogNetwork(kSimNetSensorRemoved, number);
        return;
    }
    // Both records are occupied from here on. Each differing field gives its own entry in table
    // order, so a write that changes both thresholds logs two. Kind and value come from the new
    // record.
    for (const SensorField& field : kSensorFields) {
        if (field.value(before) != field.value(after)) {
            s.LogNetwork(field.kind(after), JournalValue(field, after), number);
        }
    }
    // The unit code and the next field are byte arrays compared whole; their entries carry 0 in
    // place of a value.
    if (std::memcmp(before.unitCode, after.unitCode, sizeof after.unitCode) != 0) {
        s.LogNetwork(kSimNetUnit, 0, number);
    }
    if (std::memcmp(before.cas, after.cas, sizeof after.cas) != 0) {
        s.LogNetwork(kSimNetCas, 0, number);
    }
}

void SimJournalRelayWrite(SimControllerState& s, int index, const RelayRecord& before) {
    const RelayRecord& after = s.relays[index].record;
    if (std::memcmp(&before, &after, sizeof after) == 0) {
        return;
    }
    // A change to a relay that stays occupied sets this flag but logs nothing; the entries below
    // cover adding and removing.
    s.relayTableChanged = true;
    // Relays are numbered from 1 in the journal, so index 0 is logged as 1.
    uint16_t number = static_cast<uint16_t>(index + 1);
    if (before.IsEmpty() && !after.IsEmpty()) {
        uint32_t p[2];
        std::memcpy(p, after.serial, sizeof p);
        s.LogEvent(kJournalNewRelay, number, p[0], p[1]);
        s.LogNetwork(kSimNetRelayAdded, number);
    } else if (after.IsEmpty()) {
        s.LogNetwork(kSimNetRelayRemoved, number);
    }
}

}  // namespace tavrin
