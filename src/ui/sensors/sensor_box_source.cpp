#include "ui/sensors/sensor_box_source.h"

#include "config/settings.h"
#include "engine/engine.h"

namespace tavrin {

bool EngineSensorBoxSource::CanShow() const {
    return !settings_.IsConnectionIncomplete() && engine_.IsPolling();
}

std::vector<uint8_t> EngineSensorBoxSource::ControllerOrder() const {
    std::vector<uint8_t> order;
    order.reserve(settings_.connections.size());
    for (const ControllerConnection& connection : settings_.connections) {
        order.push_back(connection.id);
    }
    return order;
}

bool EngineSensorBoxSource::IsControllerReady(uint8_t address) const {
    return engine_.IsControllerReady(address);
}

bool EngineSensorBoxSource::IsCompactModel(uint8_t address) const {
    return engine_.IsCompactModel(address);
}

bool EngineSensorBoxSource::IsSensorInstalled(uint8_t address, int index) const {
    return engine_.IsSensorInstalled(address, index);
}

bool EngineSensorBoxSource::GetSensorRecord(uint8_t address, int index,
                                            SensorRecord& record) const {
    return engine_.GetSensorRecord(address, index, record);
}

bool EngineSensorBoxSource::GetSensorState(uint8_t address, int index, uint8_t& state) const {
    return engine_.GetSensorState(address, index, state);
}

bool EngineSensorBoxSource::GetSensorValue(uint8_t address, int index, uint32_t& bits) const {
    return engine_.GetSensorValue(address, index, bits);
}

}  // namespace tavrin
