#pragma once

#include <cstdint>
#include <string>

#include "recording/journal_event_text.h"

namespace tavrin {

struct ControllerSnapshot;

// Device labels from a snapshot of a controller's tables, for the journal views.
// A sensor number outside 1..63 names slot 63 (sensor 65).
class EngineDeviceLabels final : public DeviceLabels {
public:
    explicit EngineDeviceLabels(const ControllerSnapshot& controller) : controller_(controller) {}
    std::string SensorLabel(unsigned number) const override;
    std::string RelayLabel(unsigned number) const override;
    std::string RelayReference(uint32_t value) const override;

private:
    const ControllerSnapshot& controller_;
};

}  // namespace tavrin
