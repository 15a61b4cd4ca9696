#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/network_exploration.h"

namespace tavrin {

// The insertion of the new devices of an exploration, one at a time, sensors first: which
// device goes next, whose outcome is awaited, and what was added. A device the controller
// refuses is counted as failed and the others still go in. After Abort the pending outcome
// is still taken, and nothing more is handed out.
//   DeviceInsertion insertion(sensors, relays);
//   while (auto next = insertion.Next()) {
//       send next->number with its record, then insertion.Completed(outcome);
//   }
class DeviceInsertion {
public:
    struct Device {
        bool sensor;
        uint8_t number;
        SensorRecord sensorRecord;  // sensors
        RelayRecord relayRecord;    // relays
    };

    DeviceInsertion() = default;
    DeviceInsertion(std::vector<SensorToInsert> sensors, std::vector<RelayToInsert> relays);

    // The next device to send, which becomes the pending one; none while one is pending, when
    // all were sent, or after Abort.
    std::optional<Device> Next();
    // The outcome of the pending device.
    void Completed(bool inserted);
    void Abort() { aborted_ = true; }

    bool IsPending() const { return pending_.has_value(); }
    bool IsAborted() const { return aborted_; }

    // Share of the devices of the pending (or last sent) kind that are done, 0..100.
    int Progress() const;

    const std::vector<uint8_t>& InsertedSensors() const { return insertedSensors_; }
    const std::vector<uint8_t>& InsertedRelays() const { return insertedRelays_; }
    const std::vector<uint8_t>& FailedSensors() const { return failedSensors_; }
    const std::vector<uint8_t>& FailedRelays() const { return failedRelays_; }

private:
    std::vector<SensorToInsert> sensors_;
    std::vector<RelayToInsert> relays_;
    size_t nextSensor_ = 0;
    size_t nextRelay_ = 0;
    std::optional<Device> pending_;
    bool lastWasSensor_ = true;
    bool aborted_ = false;
    std::vector<uint8_t> insertedSensors_;
    std::vector<uint8_t> insertedRelays_;
    std::vector<uint8_t> failedSensors_;
    std::vector<uint8_t> failedRelays_;
};

}  // namespace tavrin
