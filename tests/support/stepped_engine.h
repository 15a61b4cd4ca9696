#pragma once

#include <map>
#include <memory>

#include "engine/engine.h"
#include "in_process_connector.h"
#include "sim_plant.h"

namespace tavrin::test {

// The Engine on an in-process line to a simulated plant, its poll steps driven by the test.
class SteppedEngine : public Engine {
public:
    SteppedEngine(IWindowPoster& poster, FakeClock& clock, SimPlant& plant,
                  std::filesystem::path stationDirectory = {})
        : Engine(poster, clock, std::move(stationDirectory)), plant_(plant) {}
    using ControllersPollEngine::PollStep;
    using Engine::OnDevicesSearched;

    // Counts the snapshots windows take, per controller.
    ControllerSnapshot Snapshot(uint8_t address) const override {
        ++snapshotsTaken[address];
        return Engine::Snapshot(address);
    }
    mutable std::map<uint8_t, int> snapshotsTaken;

protected:
    bool SetUpTransport(const ConnectionSettings& settings) override {
        return SetTransport(std::make_unique<InProcessConnector>(
                                plant_, settings.tcp ? SimFraming::kTcp : SimFraming::kRtu),
                            settings.tcp != 0);
    }
    void LaunchPollThread() override {}

private:
    SimPlant& plant_;
};

}  // namespace tavrin::test
