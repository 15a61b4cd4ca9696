/*
 * Builds controller images and journal rings in memory for recording tests. A test starts from
 * MakeImage and fills it through InstallSensor and NameRelay, which clear a record before writing
 * their text into it with SetText. Journals are set up apart from the image: SetRing gives ring
 * and store the same capacity and numbers the places, and only then can MarkRead flag some of
 * them.
 */
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "model/controller_data.h"
#include "platform/cp1251.h"

namespace tavrin::test {

// 1425737109 is 2015-03-07 14:05:09 UTC.
inline constexpr int64_t kConnectTime = 1425737109;

template <size_t N>
void SetText(char (&field)[N], std::string_view utf8) {
    // The length is counted in CP1251 bytes, after conversion. Text of N bytes or more fills the
    // field with no terminating zero, so read it back by length.
    const std::string bytes = Utf8ToCp1251(utf8);
    std::memset(field, 0, N);
    std::memcpy(field, bytes.data(), std::min(bytes.size(), N));
}

// A 64-sensor controller with measurement running and nothing installed.
inline ControllerData MakeImage(bool compact = false) {
    ControllerData image;
    image.sensorCount = compact ? 8 : 64;
    image.recordFormat68 = compact ? 1 : 0;
    image.statusRead = 1;
    image.measurementRunning = 1;
    return image;
}

struct SensorSetup {
    // Counts from 0, unlike the number NameRelay takes. The three strings below must not be null,
    // as each becomes a string_view.
    unsigned slot;
    const char* name;
    const char* cas;
    const char* unit;
    float value;
    uint8_t status;
    bool passive = false;
};

inline void InstallSensor(ControllerData& image, const SensorSetup& setup) {
    SensorRecord& record = image.sensors[setup.slot];
    std::memset(&record, 0, sizeof record);
    SetText(record.serial, "SN" + std::to_string(setup.slot));
    SetText(record.name, setup.name);
    SetText(record.cas, setup.cas);
    SetText(record.unitCode, setup.unit);
    record.flags = setup.passive ? uint32_t{kSensorPassive} : 0u;
    image.sensorStatus[setup.slot] = setup.status;
    image.sensorValue[setup.slot] = setup.value;
}

inline void NameRelay(ControllerData& image, unsigned number, std::string_view name) {
    // Relay 3 is relays[2]. Number 0 would wrap around and index far outside the array.
    RelayRecord& relay = image.relays[number - 1];
    std::memset(&relay, 0, sizeof relay);
    SetText(relay.serial, "R");
    SetText(relay.name, name);
}

// A mirrored ring of `capacity` places holding places oldest..next-1; place p gets sequence
// number `firstNumber` + its distance from oldest. Nothing is marked read.
template <typename Record>
void SetRing(JournalRing& ring, JournalStore<Record>& store, uint32_t capacity, uint32_t oldest,
             uint32_t next, uint32_t firstNumber = 0) {
    ring = {oldest, next, capacity};
    store.MatchCapacity(capacity);
    uint32_t number = firstNumber;
    // With capacity 5, oldest 3, next 1 and firstNumber 10, places 3, 4, 0 get 10, 11, 12. Equal
    // oldest and next mean an empty ring, so at most capacity - 1 places are filled. A next at or
    // above capacity is never reached unless it equals oldest.
    for (uint32_t place = oldest; place != next; place = (place + 1) % capacity) {
        store.sequenceNumbers[place] = number++;
    }
}

// Marks places [from, to) of the ring read.
template <typename Record>
void MarkRead(JournalStore<Record>& store, uint32_t from, uint32_t to) {
    // There is no wrap here: a range that passes the end of the ring takes two calls.
    for (uint32_t place = from; place < to; ++place) {
        store.readFlags[place] = 1;
    }
}

}  // namespace tavrin::test
