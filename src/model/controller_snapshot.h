#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/controller_data.h"

namespace tavrin {

// One controller as the Engine held it at one moment: its data and the link and password
// facts, copied together under one lock. Windows take one per refresh and ask it everything,
// so a table never mixes two moments. The journals in `data` share their storage with the
// Engine's copy (copy-on-write), so taking one costs no journal copy.
//
// A controller not in the list gives an empty snapshot (`listed` false): nothing installed,
// nothing read, labels with bare numbers.
struct ControllerSnapshot {
    uint8_t address = 0;
    bool listed = false;
    std::string name;
    bool linkUp = false;
    bool imageReady = false;     // this connection's initial load finished
    bool everConnected = false;  // the image was received at least once: its data stay valid
    bool passwordRequired = false;
    bool passwordEntered = false;  // typed by the operator rather than from the settings
    ControllerData data;

    bool IsControllerReady() const { return linkUp && imageReady; }

    // The questions below read `data` only once the image was received; before that they
    // answer false, or the defaults the windows show for an unknown model.
    bool GetControllerVersion(std::string& version) const;
    bool GetControllerTime(int64_t& controllerTime, int64_t& readAt) const;
    bool IsMeasurementRunning() const;
    // Whether measurement runs; `stopping` says it was asked to stop.
    bool GetMeasurementState(bool& stopping) const;
    bool IsDisplayBoardConnected() const;
    bool IsCompactModel() const;
    int GetSensorCount() const;        // slots of the model, all slots when unknown
    int GetBuiltInRelayCount() const;  // 17 when unknown
    bool GetBuiltInRelayStates(uint32_t& mask) const;
    bool HasMeasurementJournal() const;

    bool IsSensorInstalled(int index) const;
    bool GetSensorRecord(int index, SensorRecord& record) const;
    bool GetSensorState(int index, uint8_t& state) const;
    bool GetSensorValue(int index, uint32_t& bits) const;  // the reading's float bits
    bool HasSensors() const;
    bool HasActiveSensors() const;
    bool HasPassiveSensors() const;
    bool HasSensorRelayLinks() const;  // some sensor switches a relay
    bool IsRelayInstalled(int index) const;
    bool HasRelays() const;
    bool GetRelayRecord(int index, RelayRecord& record) const;
    bool GetRelayState(int index, uint8_t& state) const;

    // The records present in a journal, oldest first, with their sequence numbers. False
    // until this connection's load finished (and, for measurements, on a model without that
    // journal); true with nothing copied while the ring pointers are unusable.
    bool GetEventJournal(std::vector<ControllerJournalRecord>& records,
                         std::vector<uint32_t>& numbers) const;
    bool GetThresholdJournal(std::vector<ControllerJournalRecord>& records,
                             std::vector<uint32_t>& numbers) const;
    bool GetMeasurementJournal(std::vector<ControllerMeJournalRecord>& records,
                               std::vector<uint32_t>& numbers) const;

    // "%02u 'name'" of the sensor in slot `index`, "%03u 'name'" of relay index + 1.
    std::string FormatSensorLabel(int index) const;
    std::string FormatRelayLabel(int index) const;
};

}  // namespace tavrin
