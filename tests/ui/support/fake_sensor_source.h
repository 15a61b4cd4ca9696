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
    bool IsControllerReady(uint8_t a) const override {
        const FakeController* c = Find(a);
        return c && c->received && c->ready;
    }
    bool IsCompactModel(uint8_t a) const override {
        const FakeController* c = Find(a);
        return c && c->received && c->compact;
    }
    bool IsSensorInstalled(uint8_t a, int i) const override { return FindSensor(a, i) != nullptr; }
    bool GetSensorRecord(uint8_t a, int i, SensorRecord& r) const override {
        const FakeSensor* s = FindSensor(a, i);
        if (s) {
            r = s->record;
        }
        return s != nullptr;
    }
    bool GetSensorState(uint8_t a, int i, uint8_t& state) const override {
        const FakeSensor* s = FindSensor(a, i);
        if (s) {
            state = s->status;
        }
        return s != nullptr;
    }
    bool GetSensorValue(uint8_t a, int i, uint32_t& bits) const override {
        const FakeSensor* s = FindSensor(a, i);
        if (s) {
            std::memcpy(&bits, &s->value, sizeof bits);
        }
        return s != nullptr;
    }

private:
    const FakeController* Find(uint8_t a) const {
        auto it = controllers.find(a);
        return it == controllers.end() ? nullptr : &it->second;
    }
    const FakeSensor* FindSensor(uint8_t a, int i) const {
        const FakeController* c = Find(a);
        if (!c || !c->received) {
            return nullptr;
        }
        auto it = c->sensors.find(i);
        return it == c->sensors.end() ? nullptr : &it->second;
    }
};

}  // namespace tavrin::test
