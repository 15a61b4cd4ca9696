#pragma once

#include <array>
#include <cstdint>

#include "model/controller_model.h"
#include "model/journal_records.h"
#include "model/journal_store.h"
#include "model/model_properties.h"
#include "model/relay_record.h"
#include "model/sensor_record.h"

namespace tavrin {

inline constexpr size_t kFirmwareTextLength = 16;

// Everything the station knows about one controller. A value type: whoever keeps a copy
// copies it whole, journals included, and never shares it across a lock. Each `...Read` flag
// (0/1) says the item before it was read during the current connection.
struct ControllerData {
    ControllerData() { ResetWithSlotClearing(); }

    uint32_t firmwareNumber = 0;
    uint32_t firmwareNumberRead = 0;

    std::array<char, kFirmwareTextLength + 1> firmwareText{};
    uint32_t firmwareTextRead = 0;

    int64_t controllerTime = 0;  // only the low 32 bits come from the controller
    int64_t hostTimeAtRead = 0;  // station time when the clock was read or set
    uint32_t controllerTimeRead = 0;

    uint32_t measurementRunning = 0;
    uint32_t measurementStopping = 0;
    uint32_t sensorTableChanged = 0;
    uint32_t relayTableChanged = 0;
    uint32_t displayBoardConnected = 0;
    uint32_t statusRead = 0;

    uint32_t recordFormat68 = 0;
    uint32_t sensorCount = 0;

    std::array<SensorRecord, kMaxSensorSlots> sensors{};
    std::array<uint32_t, kMaxSensorSlots> sensorRead{};

    std::array<RelayRecord, kMaxRelays> relays{};
    std::array<uint32_t, kMaxRelays> relayRead{};

    std::array<uint8_t, kMaxSensorSlots> sensorStatus{};
    std::array<uint32_t, kMaxSensorSlots> sensorStatusRead{};
    std::array<float, kMaxSensorSlots> sensorValue{};
    std::array<uint32_t, kMaxSensorSlots> sensorValueRead{};
    std::array<uint8_t, kMaxRelays> relayStatus{};
    std::array<uint32_t, kMaxRelays> relayStatusRead{};

    uint32_t builtInRelayCount = 0;
    uint32_t builtInRelayStates = 0;  // bit n = built-in relay n+1 on
    uint32_t builtInRelayStatesRead = 0;

    uint32_t pagedJournals = 0;

    JournalRing eventRing;
    JournalRing thresholdRing;
    JournalRing measurementRing;
    uint32_t journalInfoRead = 0;
    uint32_t journalRequestCount = 0;  // record requests since the pointers were read
    int32_t currentPage = -1;          // page last selected (paged journals), -1 = none

    JournalStore<ControllerJournalRecord> eventJournal;
    JournalStore<ControllerJournalRecord> thresholdJournal;
    JournalStore<ControllerMeJournalRecord> measurementJournal;

    // A new image: forget the tables and the model too; every slot becomes empty.
    void ResetWithSlotClearing();
    // Link lost: everything must be read again, but tables, readings and status stay on
    // show until it is.
    void ResetKeepingTables();

    bool HasMeasurementJournal() const {
        return firmwareNumberRead != 0 && firmwareNumber > kLastFirmwareWithoutMeJournal;
    }
    // Takes the model's slot count, record format, built-in relays and journal kind.
    void ApplyModel(const ModelProperties& properties);

private:
    void ClearReadState();
};

}  // namespace tavrin
