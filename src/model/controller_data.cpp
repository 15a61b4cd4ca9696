/*
 * Puts a controller's data back to a known state when its link is lost or a new image begins. Both
 * resets share the same clearing of read flags, firmware text and journals; the fuller one also
 * forgets the model and empties the slots. ApplyModel then fills in the model fields that the
 * fuller reset zeroed.
 */
#include "model/controller_data.h"

#include <algorithm>

namespace tavrin {

namespace {

constexpr char kEmptySlotByte = static_cast<char>(0xFF);

template <typename Array>
void Zero(Array& flags) {
    std::fill(flags.begin(), flags.end(), 0);
}

}  // namespace

// Values such as firmwareNumber stay, but their cleared flags mark them as old:
// HasMeasurementJournal answers false until the number is read again.
void ControllerData::ClearReadState() {
    firmwareNumberRead = 0;
    firmwareText.fill(0);
    firmwareTextRead = 0;
    controllerTimeRead = 0;
    statusRead = 0;
    Zero(sensorRead);
    Zero(relayRead);
    Zero(sensorStatusRead);
    Zero(sensorValueRead);
    Zero(relayStatusRead);
    builtInRelayStatesRead = 0;
    journalInfoRead = 0;
    journalRequestCount = 0;
    currentPage = -1;
    eventJournal.Free();
    thresholdJournal.Free();
    measurementJournal.Free();
}

void ControllerData::ResetKeepingTables() {
    ClearReadState();
}

void ControllerData::ResetWithSlotClearing() {
    ClearReadState();
    measurementRunning = 0;
    measurementStopping = 0;
    sensorTableChanged = 0;
    relayTableChanged = 0;
    displayBoardConnected = 0;
    recordFormat68 = 0;
    sensorCount = 0;
    builtInRelayCount = 0;
    pagedJournals = 0;
    for (SensorRecord& sensor : sensors) {
        // Only the first byte is overwritten; the rest of the record keeps its old contents.
        sensor.serial[0] = kEmptySlotByte;
    }
    for (RelayRecord& relay : relays) {
        relay.serial[0] = kEmptySlotByte;
    }
}

void ControllerData::ApplyModel(const ModelProperties& properties) {
    recordFormat68 = properties.sensorRecordSize == kSensorRecordSize68 ? 1 : 0;
    sensorCount = static_cast<uint32_t>(properties.sensorSlots);
    builtInRelayCount = static_cast<uint32_t>(properties.builtInRelays);
    pagedJournals = properties.pagedJournals ? 1 : 0;
}

}  // namespace tavrin
