#pragma once

#include <cstdint>
#include <functional>

#include "controller/controllers_poll_engine.h"
#include "sim_plant.h"

namespace tavrin::test {

// Drives a poll engine the way its thread does, on a fake clock shared with the simulated
// plant: each tick waits as long as the previous step asked, then runs the next one.
class PollStepper {
public:
    PollStepper(FakeClock& clock, SimPlant& plant, std::function<uint32_t()> step)
        : clock_(clock), plant_(plant), step_(std::move(step)) {}

    void Tick() {
        clock_.Advance(wait_);
        plant_.Advance();
        wait_ = step_();
    }
    void RunFor(uint32_t milliseconds) {
        const uint32_t start = clock_.TickCount();
        while (TicksSince(start, clock_.TickCount()) < milliseconds) {
            Tick();
        }
    }
    // Runs until the condition holds (true) or the time is up (false).
    bool RunUntil(const std::function<bool()>& condition, uint32_t milliseconds) {
        const uint32_t start = clock_.TickCount();
        while (!condition()) {
            if (TicksSince(start, clock_.TickCount()) >= milliseconds) {
                return false;
            }
            Tick();
        }
        return true;
    }

private:
    FakeClock& clock_;
    SimPlant& plant_;
    std::function<uint32_t()> step_;
    uint32_t wait_ = ControllersPollEngine::kPollWaitMs;
};

}  // namespace tavrin::test
