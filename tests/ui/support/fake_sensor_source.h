// A plant for the sensors panel without an Engine: controllers with sensors whose status,
// reading and record a test sets directly.
#pragma once

#include <cstring>
#include <map>
#include <vector>

#include "model/text_forms.h"
#include "ui/sensors/sensor_box_source.h"

namespace tavrin::test {

struct FakeSensor {
    uint8_t status = 0x04;  // reading valid
    float value = 1.5f;
    SensorRecord record = EmptyRecord();

    static SensorRecord EmptyRecord() {
        SensorRecord record;
        std::memset(&record, 0xFF, sizeof record);
        record.serial[0] = '1';
        return record;
    }
};

struct FakeController {
    bool ready = true;
    bool compact = false;
    bool received = true;
    bool measuring = true;
    std::map<int, FakeSensor> sensors;
};

class FakeSensorSource : public ISensorBoxSource {
public:
    bool canShow = true;
    std::vector<uint8_t> order;
    std::map<uint8_t, FakeController> controllers;

    // Adds a controller with sensors in slots 0..count-1.
    FakeController& Add(uint8_t address, int count) {
        order.push_back(address);
        FakeController& c = controllers[address];
        for (int i = 0; i < count; ++i) {
            c.sensors[i];
        }
        return c;
    }
    FakeSensor& Sensor(uint8_t address, int index) { return controllers[address].sensors[index]; }

    bool CanShow() const override { return canShow; }
    std::vector<uint8_t> ControllerOrder() const override { return order; }
    ControllerSnapshot Snapshot(uint8_t a) const override {
        ++snapshotsTaken[a];
        ControllerSnapshot snapshot;
        snapshot.address = a;
        auto it = controllers.find(a);
        if (it == controllers.end()) {
            return snapshot;
        }
        const FakeController& c = it->second;
        snapshot.listed = true;
        snapshot.everConnected = c.received;
        snapshot.linkUp = snapshot.imageReady = c.ready;
        snapshot.data.recordFormat68 = c.compact ? 1 : 0;
        snapshot.data.measurementRunning = c.measuring ? 1 : 0;
        for (const auto& [index, sensor] : c.sensors) {
            snapshot.data.sensors[index] = sensor.record;
            snapshot.data.sensorStatus[index] = sensor.status;
            snapshot.data.sensorValue[index] = sensor.value;
        }
        return snapshot;
    }

    // Snapshots taken per controller, for tests of how often the panel reads.
    mutable std::map<uint8_t, int> snapshotsTaken;
};

}  // namespace tavrin::test
