#pragma once

#include <cstdint>
#include <vector>

#include "model/sensor_record.h"

namespace tavrin {

class Engine;
class Settings;

// What the sensors panel reads about the plant: the controllers in configuration order and
// the Engine's view of each one's sensors. Each call takes the Engine's lock for itself.
class ISensorBoxSource {
public:
    virtual ~ISensorBoxSource() = default;

    // The panel has something to show: connections configured and polling running.
    virtual bool CanShow() const = 0;
    virtual std::vector<uint8_t> ControllerOrder() const = 0;
    virtual bool IsControllerReady(uint8_t address) const = 0;
    virtual bool IsCompactModel(uint8_t address) const = 0;
    // False until the controller's image was received once.
    virtual bool IsSensorInstalled(uint8_t address, int index) const = 0;
    virtual bool GetSensorRecord(uint8_t address, int index, SensorRecord& record) const = 0;
    virtual bool GetSensorState(uint8_t address, int index, uint8_t& state) const = 0;
    virtual bool GetSensorValue(uint8_t address, int index, uint32_t& bits) const = 0;
};

// The program's source: the configured connection list and the Engine's accessors.
class EngineSensorBoxSource : public ISensorBoxSource {
public:
    EngineSensorBoxSource(const Engine& engine, const Settings& settings)
        : engine_(engine), settings_(settings) {}

    bool CanShow() const override;
    std::vector<uint8_t> ControllerOrder() const override;
    bool IsControllerReady(uint8_t address) const override;
    bool IsCompactModel(uint8_t address) const override;
    bool IsSensorInstalled(uint8_t address, int index) const override;
    bool GetSensorRecord(uint8_t address, int index, SensorRecord& record) const override;
    bool GetSensorState(uint8_t address, int index, uint8_t& state) const override;
    bool GetSensorValue(uint8_t address, int index, uint32_t& bits) const override;

private:
    const Engine& engine_;
    const Settings& settings_;
};

}  // namespace tavrin
