// Network exploration data (found and inserted devices) and network diagnostics.
#include <cstring>

#include "engine/engine.h"
#include "model/text_forms.h"

namespace tavrin {
namespace {

// Bit n sits in byte n / 8 at position n % 8, lowest bit first: n = 10 tests bit 2 of byte 1.
// RequestReadFoundDevices sets bits in the same layout, so the two must change together. n is not
// checked against the bitmap's size.
bool BitSet(const DeviceBitmap& bitmap, unsigned n) {
    return (bitmap[n / 8] >> (n % 8)) & 1u;
}

// A relay field names a network relay (1..247) that the relay table does not hold.
bool MissingNetworkRelay(const ControllerData& image, uint32_t reference) {
    // The range test comes first so that reference - 1 is a valid index: relay 1 is entry 0.
    return reference >= 1 && reference <= static_cast<uint32_t>(kMaxRelays) &&
           image.relays[reference - 1].IsEmpty();
}

// Returns 0 when there is nothing to report, which DiagnoseNetwork takes as "no entry". The checks
// are independent and their flags add up: an unset threshold 1 that still names a relay raises
// both kDiagThreshold1NotSet and kDiagRelay1NoThreshold.
int32_t DiagnosticsFlags(const ControllerData& image, const SensorRecord& r) {
    const bool t1 = !IsNotSet(r.threshold1);
    const bool t2 = !IsNotSet(r.threshold2);
    const bool r1 = r.Threshold1Relay() != kNoRelay;
    const bool r2 = r.Threshold2Relay() != kNoRelay;
    int32_t flags = 0;
    flags |= !t1 ? kDiagThreshold1NotSet : 0;
    flags |= !t2 ? kDiagThreshold2NotSet : 0;
    flags |= t1 && !r1 ? kDiagThreshold1NoRelay : 0;
    flags |= t2 && !r2 ? kDiagThreshold2NoRelay : 0;
    flags |= !t1 && r1 ? kDiagRelay1NoThreshold : 0;
    flags |= !t2 && r2 ? kDiagRelay2NoThreshold : 0;
    // These tests do not depend on the thresholds, so a missing relay is reported even when its
    // threshold is not set.
    flags |= MissingNetworkRelay(image, r.Threshold1Relay()) ? kDiagRelay1Missing : 0;
    flags |= MissingNetworkRelay(image, r.Threshold2Relay()) ? kDiagRelay2Missing : 0;
    flags |= MissingNetworkRelay(image, r.FaultRelay()) ? kDiagAlarmRelayMissing : 0;
    return flags;
}

}  // namespace

bool Engine::GetFoundDevices(uint8_t address, bool sensors, std::vector<uint8_t>& found) const {
    // Emptied before the lookup, so numbers from an earlier call cannot survive when the callback
    // does not run.
    found.clear();
    return WithController(address, true, [&](const ControllerExternals& c) {
        const DeviceBitmap& bitmap = sensors ? c.foundSensors : c.foundRelays;
        // Sensors are scanned over the relay range too; bit 0 and bits above kMaxRelays are not
        // reported. The result is in ascending order.
        for (unsigned n = 1; n <= static_cast<unsigned>(kMaxRelays); ++n) {
            if (BitSet(bitmap, n)) {
                found.push_back(static_cast<uint8_t>(n));
            }
        }
    });
}

bool Engine::RequestReadFoundDevices(uint8_t address, bool sensors,
                                     const std::vector<uint8_t>& devices) {
    PasswordBytes password;
    // Without devices or a password nothing is wiped and nothing is requested.
    if (devices.empty() || !GetPassword(address, password)) {
        return false;
    }
    DeviceBitmap bitmap{};
    for (uint8_t n : devices) {
        // Repeated numbers collapse into one bit. Number 10 sets 0x04 in byte 1.
        bitmap[n / 8] |= static_cast<uint8_t>(1u << (n % 8));
    }
    // The 0xFF fill makes the old records empty, so a device that is not read this time cannot
    // show a record from an earlier exploration. It has to precede the request, or it could wipe
    // records just read.
    WithController(address, false, [&](ControllerExternals& c) {
        if (sensors) {
            std::memset(c.foundSensorRecords.data(), 0xFF, sizeof c.foundSensorRecords);
        } else {
            std::memset(c.foundRelayRecords.data(), 0xFF, sizeof c.foundRelayRecords);
        }
    });
    return poll_.RequestReadFoundDevices(address, sensors, bitmap, password);
}

bool Engine::GetFoundSensorRecords(uint8_t address, std::array<SensorRecord, 256>& records) const {
    return WithController(address, true,
                          [&](const ControllerExternals& c) { records = c.foundSensorRecords; });
}

bool Engine::GetFoundRelayRecords(uint8_t address, std::array<RelayRecord, 256>& records) const {
    return WithController(address, true,
                          [&](const ControllerExternals& c) { records = c.foundRelayRecords; });
}

// The inserted-devices lists live on the window thread only.
void Engine::SetInsertedDevices(uint8_t address, const std::vector<uint8_t>& sensors,
                                const std::vector<uint8_t>& relays) {
    // The index operator creates the entry on first use; both lists are replaced, not merged.
    InsertedDevices& entry = InsertedDevicesMap[address];
    entry.sensors = sensors;
    entry.relays = relays;
}

void Engine::GetInsertedDevices(uint8_t address, std::vector<uint8_t>& sensors,
                                std::vector<uint8_t>& relays) const {
    sensors.clear();
    relays.clear();
    if (auto it = InsertedDevicesMap.find(address); it != InsertedDevicesMap.end()) {
        sensors = it->second.sensors;
        relays = it->second.relays;
    }
}

void Engine::ClearInsertedDevices(uint8_t address) {
    // The entry itself stays, with empty lists, which is why the two checks below test for
    // emptiness as well as for presence.
    if (auto it = InsertedDevicesMap.find(address); it != InsertedDevicesMap.end()) {
        it->second.sensors.clear();
        it->second.relays.clear();
    }
}

bool Engine::HasInsertedSensors(uint8_t address) const {
    auto it = InsertedDevicesMap.find(address);
    return it != InsertedDevicesMap.end() && !it->second.sensors.empty();
}

bool Engine::HasInsertedRelays(uint8_t address) const {
    auto it = InsertedDevicesMap.find(address);
    return it != InsertedDevicesMap.end() && !it->second.relays.empty();
}

bool Engine::DiagnoseNetwork(uint8_t address, std::vector<DiagnosticsError>& errors) const {
    errors.clear();
    return WithController(address, true, [&](const ControllerExternals& c) {
        for (int slot = 0; slot < kMaxSensorSlots; ++slot) {
            const SensorRecord& record = c.image.sensors[slot];
            if (record.IsEmpty()) {
                continue;
            }
            if (int32_t flags = DiagnosticsFlags(c.image, record)) {
                // Slot and number are both stored because neither is a fixed offset from the
                // other: valid sensor numbers skip 64.
                errors.push_back(
                    {slot, static_cast<int32_t>(SensorNumber(static_cast<unsigned>(slot))), flags});
            }
        }
    });
}

}  // namespace tavrin
