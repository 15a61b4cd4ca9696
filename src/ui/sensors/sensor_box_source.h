#pragma once

#include <cstdint>
#include <vector>

#include "model/controller_snapshot.h"

namespace tavrin {

class Engine;
class Settings;

// What the sensors panel reads about the plant: the controllers in configuration order and
// one snapshot of a controller per refresh.
class ISensorBoxSource {
public:
    virtual ~ISensorBoxSource() = default;

    // The panel has something to show: connections configured and polling running.
    virtual bool CanShow() const = 0;
    virtual std::vector<uint8_t> ControllerOrder() const = 0;
    virtual ControllerSnapshot Snapshot(uint8_t address) const = 0;
};

// The program's source: the configured connection list and the Engine's snapshots.
class EngineSensorBoxSource : public ISensorBoxSource {
public:
    EngineSensorBoxSource(const Engine& engine, const Settings& settings)
        : engine_(engine), settings_(settings) {}

    bool CanShow() const override;
    std::vector<uint8_t> ControllerOrder() const override;
    ControllerSnapshot Snapshot(uint8_t address) const override;

private:
    const Engine& engine_;
    const Settings& settings_;
};

}  // namespace tavrin
