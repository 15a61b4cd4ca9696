/*
 * Answers questions about one controller from a copy of its data, without changing that copy.
 * Tables, readings and status depend on everConnected, so their last values stay available after
 * the link drops; the journals depend on imageReady, because a lost link frees them. Getters with
 * an output parameter leave it untouched when there is nothing to give, except the journal
 * getters, which empty both vectors first. Shared helpers do the range check, the slot search and
 * the ring walk.
 */
#include "model/controller_snapshot.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "model/text_forms.h"
#include "platform/cp1251.h"

namespace tavrin {

namespace {

template <typename Predicate>
bool AnySensor(const ControllerData& data, Predicate predicate) {
    for (const SensorRecord& record : data.sensors) {
        if (!record.IsEmpty() && predicate(record)) {
            return true;
        }
    }
    return false;
}

bool InRange(int index, int count) {
    return index >= 0 && index < count;
}

// Walks the ring from oldest up to next, wrapping at the capacity: with capacity 8, oldest 6 and
// next 2 it visits places 6, 7, 0 and 1. Both pointers must lie below the capacity, or the walk
// could miss next and never end; the store must have the same size, or a place could index past
// its arrays. When either check fails the result is true with nothing added, so an empty result
// does not prove an empty journal.
template <typename Record, typename Store>
bool CopyJournal(const JournalRing& ring, const Store& store, std::vector<Record>& records,
                 std::vector<uint32_t>& numbers) {
    if (!ring.IsValid() || store.EntryCount() != ring.capacity) {
        return true;
    }
    for (uint32_t place = ring.oldest; place != ring.next; place = ring.After(place)) {
        // A place not read yet is skipped, so the numbers handed out can have gaps; entries at the
        // same position in both vectors still belong together.
        if (store.readFlags[place] != 0) {
            records.push_back(store.records[place]);
            numbers.push_back(store.sequenceNumbers[place]);
        }
    }
    return true;
}

// Copies entry `index` of a per-device table; false when the image was never received or
// the index is outside the table.
template <typename T, size_t N>
bool CopyEntry(bool known, const std::array<T, N>& table, int index, T& out) {
    if (!known || !InRange(index, static_cast<int>(N))) {
        return false;
    }
    out = table[static_cast<size_t>(index)];
    return true;
}

}  // namespace

bool ControllerSnapshot::GetControllerVersion(std::string& version) const {
    if (!everConnected) {
        return false;
    }
    // The length is bounded at 16, so a text that fills the field needs no terminator. A reset
    // zeroes the text, so true can come with an empty version.
    version = Cp1251ToUtf8(std::string(data.firmwareText.data(),
                                       strnlen(data.firmwareText.data(), kFirmwareTextLength)));
    return true;
}

bool ControllerSnapshot::GetControllerTime(int64_t& controllerTime, int64_t& readAt) const {
    if (!everConnected) {
        return false;
    }
    controllerTime = data.controllerTime;
    readAt = data.hostTimeAtRead;
    return true;
}

bool ControllerSnapshot::IsMeasurementRunning() const {
    return everConnected && data.measurementRunning != 0;
}

// False means either not running or never received. In the second case stopping is not written, so
// the caller must initialise it.
bool ControllerSnapshot::GetMeasurementState(bool& stopping) const {
    if (!everConnected) {
        return false;
    }
    stopping = data.measurementStopping != 0;
    return data.measurementRunning != 0;
}

bool ControllerSnapshot::IsDisplayBoardConnected() const {
    return everConnected && data.displayBoardConnected != 0;
}

bool ControllerSnapshot::IsCompactModel() const {
    return everConnected && data.recordFormat68 != 0;
}

int ControllerSnapshot::GetSensorCount() const {
    return everConnected && data.sensorCount != 0 ? static_cast<int>(data.sensorCount)
                                                  : kMaxSensorSlots;
}

int ControllerSnapshot::GetBuiltInRelayCount() const {
    return everConnected && data.builtInRelayCount != 0 ? static_cast<int>(data.builtInRelayCount)
                                                        : 17;
}

bool ControllerSnapshot::GetBuiltInRelayStates(uint32_t& mask) const {
    if (!everConnected) {
        return false;
    }
    mask = data.builtInRelayStates;
    return true;
}

// Can turn false again after a lost link: the reset clears firmwareNumberRead, and the answer
// waits until the number is read anew.
bool ControllerSnapshot::HasMeasurementJournal() const {
    return everConnected && data.HasMeasurementJournal();
}

bool ControllerSnapshot::IsSensorInstalled(int index) const {
    return everConnected && InRange(index, kMaxSensorSlots) && !data.sensors[index].IsEmpty();
}

bool ControllerSnapshot::GetSensorRecord(int index, SensorRecord& record) const {
    return CopyEntry(everConnected, data.sensors, index, record);
}

// The sensorStatusRead flag is not consulted, so the state may date from before a reconnection.
bool ControllerSnapshot::GetSensorState(int index, uint8_t& state) const {
    return CopyEntry(everConnected, data.sensorStatus, index, state);
}

bool ControllerSnapshot::GetSensorValue(int index, uint32_t& bits) const {
    if (!everConnected || !InRange(index, kMaxSensorSlots)) {
        return false;
    }
    // Copying the bytes keeps the exact float pattern, where a cast would convert the number: 1.0f
    // gives 0x3F800000, not 1.
    std::memcpy(&bits, &data.sensorValue[index], sizeof bits);
    return true;
}

bool ControllerSnapshot::HasSensors() const {
    return everConnected && AnySensor(data, [](const SensorRecord&) { return true; });
}

bool ControllerSnapshot::HasActiveSensors() const {
    return everConnected && AnySensor(data, [](const SensorRecord& r) { return !r.IsPassive(); });
}

bool ControllerSnapshot::HasPassiveSensors() const {
    return everConnected && AnySensor(data, [](const SensorRecord& r) { return r.IsPassive(); });
}

bool ControllerSnapshot::HasSensorRelayLinks() const {
    return everConnected && AnySensor(data, [](const SensorRecord& r) {
               return r.Threshold1Relay() != kNoRelay || r.Threshold2Relay() != kNoRelay ||
                      r.FaultRelay() != kNoRelay;
           });
}

bool ControllerSnapshot::IsRelayInstalled(int index) const {
    return everConnected && InRange(index, kMaxRelays) && !data.relays[index].IsEmpty();
}

bool ControllerSnapshot::HasRelays() const {
    return everConnected && std::any_of(data.relays.begin(), data.relays.end(),
                                        [](const RelayRecord& relay) { return !relay.IsEmpty(); });
}

bool ControllerSnapshot::GetRelayRecord(int index, RelayRecord& record) const {
    return CopyEntry(everConnected, data.relays, index, record);
}

bool ControllerSnapshot::GetRelayState(int index, uint8_t& state) const {
    return CopyEntry(everConnected, data.relayStatus, index, state);
}

bool ControllerSnapshot::GetEventJournal(std::vector<ControllerJournalRecord>& records,
                                         std::vector<uint32_t>& numbers) const {
    records.clear();
    numbers.clear();
    return imageReady && CopyJournal(data.eventRing, data.eventJournal, records, numbers);
}

bool ControllerSnapshot::GetThresholdJournal(std::vector<ControllerJournalRecord>& records,
                                             std::vector<uint32_t>& numbers) const {
    records.clear();
    numbers.clear();
    return imageReady && CopyJournal(data.thresholdRing, data.thresholdJournal, records, numbers);
}

bool ControllerSnapshot::GetMeasurementJournal(std::vector<ControllerMeJournalRecord>& records,
                                               std::vector<uint32_t>& numbers) const {
    records.clear();
    numbers.clear();
    // The firmware test comes before the copy, so a controller without this journal gives false
    // rather than an empty success.
    return imageReady && data.HasMeasurementJournal() &&
           CopyJournal(data.measurementRing, data.measurementJournal, records, numbers);
}

std::string ControllerSnapshot::FormatSensorLabel(int index) const {
    return MakeSensorLabel(data, SensorNumber(static_cast<unsigned>(index)));
}

std::string ControllerSnapshot::FormatRelayLabel(int index) const {
    // Relay numbers start at 1, so index 0 is labelled as relay 1.
    return MakeRelayLabel(data, static_cast<unsigned>(index) + 1);
}

}  // namespace tavrin
