/*
 * Hands out the devices to insert one by one and sorts their numbers into inserted and failed
 * lists by outcome. Next and Completed must alternate, as a pending device blocks the next one.
 */
#include "engine/device_insertion.h"

#include <cstring>
#include <utility>

namespace tavrin {

DeviceInsertion::DeviceInsertion(std::vector<SensorToInsert> sensors,
                                 std::vector<RelayToInsert> relays)
    : sensors_(std::move(sensors)), relays_(std::move(relays)) {}

std::optional<DeviceInsertion::Device> DeviceInsertion::Next() {
    if (aborted_ || pending_) {
        return std::nullopt;
    }
    Device device{};
    if (nextSensor_ < sensors_.size()) {
        // The position moves on when a device is handed out, not when it is done, so a refused
        // device is not offered again.
        const SensorToInsert& entry = sensors_[nextSensor_++];
        device.sensor = true;
        device.number = entry.address;
        device.sensorRecord = entry.record;
        std::memset(&device.relayRecord, 0xFF, sizeof device.relayRecord);
    } else if (nextRelay_ < relays_.size()) {
        const RelayToInsert& entry = relays_[nextRelay_++];
        device.sensor = false;
        device.number = entry.address;
        device.relayRecord = entry.record;
        std::memset(&device.sensorRecord, 0xFF, sizeof device.sensorRecord);
    } else {
        return std::nullopt;
    }
    // Remembered for Progress, which still needs the kind after Completed has cleared the pending
    // device.
    lastWasSensor_ = device.sensor;
    pending_ = device;
    return pending_;
}

void DeviceInsertion::Completed(bool inserted) {
    if (!pending_) {
        return;
    }
    const bool sensor = pending_->sensor;
    std::vector<uint8_t>& list = inserted ? (sensor ? insertedSensors_ : insertedRelays_)
                                          : (sensor ? failedSensors_ : failedRelays_);
    list.push_back(pending_->number);
    pending_.reset();
}

int DeviceInsertion::Progress() const {
    const bool sensor = pending_ ? pending_->sensor : lastWasSensor_;
    const size_t done = sensor ? insertedSensors_.size() + failedSensors_.size()
                               : insertedRelays_.size() + failedRelays_.size();
    const size_t remaining = sensor ? sensors_.size() - nextSensor_ : relays_.size() - nextRelay_;
    // The pending device is past the position but not done, so it is added back: of 5 sensors with
    // 2 done and the third pending, this passes 2 and 2 + 1.
    return InsertionProgress(done, remaining + (pending_ ? 1 : 0));
}

}  // namespace tavrin
