#pragma once

#include <cstdint>
#include <string>

#include "recording/journal_event_text.h"

namespace tavrin {

class Engine;

// Device labels from the Engine's copy of a controller's tables, for the journal views.
// A sensor number outside 1..63 names slot 63 (sensor 65).
class EngineDeviceLabels final : public DeviceLabels {
public:
    EngineDeviceLabels(const Engine& engine, uint8_t address)
        : engine_(engine), address_(address) {}
    std::string SensorLabel(unsigned number) const override;
    std::string RelayLabel(unsigned number) const override;
    std::string RelayReference(uint32_t value) const override;

private:
    const Engine& engine_;
    uint8_t address_;
};

}  // namespace tavrin
