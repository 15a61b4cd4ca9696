/*
 * Answers the sensors panel's questions by forwarding them to the settings and the engine at each
 * call. It keeps only references and caches nothing, so both objects must outlive it.
 */
#include "ui/sensors/sensor_box_source.h"

#include "config/settings.h"
#include "engine/engine.h"

namespace tavrin {

bool EngineSensorBoxSource::CanShow() const {
    return !settings_.IsConnectionIncomplete() && engine_.Poll().IsPolling();
}

std::vector<uint8_t> EngineSensorBoxSource::ControllerOrder() const {
    std::vector<uint8_t> order;
    order.reserve(settings_.connections.size());
    for (const ControllerConnection& connection : settings_.connections) {
        order.push_back(connection.id);
    }
    return order;
}

ControllerSnapshot EngineSensorBoxSource::Snapshot(uint8_t address) const {
    return engine_.Snapshot(address);
}

}  // namespace tavrin
