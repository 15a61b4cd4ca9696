#pragma once

#include <map>
#include <memory>

#include "engine/engine.h"
#include "in_process_connector.h"
#include "sim_plant.h"

namespace tavrin::test {

// The poll engine's options for an Engine on an in-process line to a simulated plant, its
// poll steps driven by the test (PollStep) rather than by a thread.
inline PollEngineOptions SteppedOptions(SimPlant& plant) {
    PollEngineOptions options;
    options.line =
        [&plant](const ConnectionSettings& settings) -> std::unique_ptr<IModbusConnector> {
        return std::make_unique<InProcessConnector>(
            plant, settings.tcp != 0 ? SimFraming::kTcp : SimFraming::kRtu);
    };
    options.pollThread = false;
    return options;
}

// The Engine on an in-process line to a simulated plant, its poll steps driven by the test.
class SteppedEngine : public Engine {
public:
    SteppedEngine(IWindowPoster& poster, FakeClock& clock, SimPlant& plant,
                  std::filesystem::path stationDirectory = {})
        : Engine(poster, clock, std::move(stationDirectory), SteppedOptions(plant)) {}

    // Counts the snapshots windows take, per controller.
    ControllerSnapshot Snapshot(uint8_t address) const override {
        ++snapshotsTaken[address];
        return Engine::Snapshot(address);
    }
    mutable std::map<uint8_t, int> snapshotsTaken;
};

}  // namespace tavrin::test
