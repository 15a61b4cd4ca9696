/*
 * Ties state, command runner, measurement and register map into one controller driven by the
 * clock. Each request first advances simulated time, then is answered from the registers, then
 * refreshes the measurement results so that changes it made show.
 */
#include "sim_controller.h"

#include "sim_history.h"

namespace tavrin {

namespace {

// A long pause (a suspended process, a large fake-clock jump) is not replayed second by second.
constexpr uint32_t kMaxCatchUpSeconds = 3600;

}  // namespace

// The other members keep a reference to state_, so it must stay declared before them.
SimController::SimController(const SimControllerConfig& config, Clock& clock)
    : state_(config, clock),
      commands_(state_),
      measurement_(state_),
      registers_(state_, commands_) {
    StartUp();
}

void SimController::StartUp() {
    state_.clockOffset = state_.config.clockOffset;
    SimFillHistory(state_, state_.config.history);
    uint32_t now = state_.ControllerTime();
    // Places the power-off ten minutes before start; the test keeps a clock below 600 from
    // wrapping around.
    state_.LogEvent(kJournalPowerOff, 0, now > 600 ? now - 600 : 0, 0);
    state_.LogEvent(kJournalPowerOn, 0, 0, 0);
    if (state_.running) {
        state_.LogEvent(kJournalMeasurement, 0, 1, 0);
    }
    state_.lastMeJournal = now;
    measurement_.StepSecond(0);
}

std::vector<uint8_t> SimController::HandlePdu(const std::vector<uint8_t>& pdu) {
    Advance();
    std::vector<uint8_t> answer = registers_.Handle(pdu);
    measurement_.Refresh();
    return answer;
}

void SimController::Advance() {
    uint32_t now = state_.clock->TickCount();
    // A pending stop is completed before the seconds are replayed, so those steps already see
    // measurement as stopped.
    if (state_.stopping && TicksSince(state_.stopTick, now) >= state_.config.timing.stopMs) {
        state_.stopping = false;
        state_.running = false;
        state_.LogEvent(kJournalMeasurement, 0, 0, 0);
        measurement_.Refresh();
    }
    commands_.Poll();
    uint32_t seconds = TicksSince(state_.lastStepTick, now) / 1000;
    if (seconds > kMaxCatchUpSeconds) {
        // Skipped seconds still count, so scripts keep their place in time.
        simSeconds_ += seconds - kMaxCatchUpSeconds;
        seconds = kMaxCatchUpSeconds;
    }
    for (uint32_t i = 0; i < seconds; ++i) {
        // Backdates each replayed second: for three seconds the lag is 2, 1, then 0.
        state_.catchUpLag = seconds - 1 - i;
        measurement_.StepSecond(++simSeconds_);
    }
    state_.catchUpLag = 0;
    // Advances by whole seconds only: after 2500 ms, 500 stay for the next call.
    state_.lastStepTick += (TicksSince(state_.lastStepTick, now) / 1000) * 1000;
}

void SimController::SetSensorCondition(int slot, SimCondition condition) {
    if (slot >= 0 && slot < kMaxSensorSlots) {
        state_.sensors[slot].script.condition = condition;
        // Repeats the current second, so the change shows without time moving on.
        measurement_.StepSecond(simSeconds_);
    }
}

void SimController::SetSensorScript(int slot, const SimSensorScript& script) {
    if (slot >= 0 && slot < kMaxSensorSlots) {
        state_.sensors[slot].script = script;
        measurement_.StepSecond(simSeconds_);
    }
}

void SimController::SetRelayCondition(int index, SimCondition condition) {
    if (index >= 0 && index < kMaxRelays) {
        state_.relays[index].condition = condition;
        measurement_.StepSecond(simSeconds_);
    }
}

}  // namespace tavrin
