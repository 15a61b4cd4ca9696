/*
 * Runs one mailbox command at a time against the controller clock. Start checks and records a
 * command, Poll watches its time, and Finish applies the effect and stores the result. Nothing
 * runs in the background, so a due command takes effect only at the next Poll.
 */
#include "sim_command_runner.h"

#include <algorithm>

#include "sim_command_effects.h"

namespace tavrin {

namespace {

constexpr uint8_t kStateRunning = 0;
constexpr uint8_t kStateProgress = 1;
constexpr uint8_t kStateFinished = 2;
constexpr uint8_t kStateAborted = 3;
constexpr uint8_t kExceptionIllegalValue = 3;
constexpr uint8_t kExceptionBusy = 6;

}  // namespace

uint8_t SimCommandRunner::Start(uint16_t code, uint16_t p1, uint16_t p2) {
    // Settles a command whose time is already up; otherwise it would still count as running and
    // the new one would be refused as busy.
    Poll();
    SimCommandStatus& command = state_.command;
    if (code == kSimCmdAbort) {
        // Only a search can be aborted; otherwise the status of the last command stays.
        if (command.running && SimIsSearchCommand(command.code)) {
            command.running = false;
            command.state = kStateAborted;
            command.value = 0;
        }
        return 0;
    }
    // Checked before the busy test, so an unknown code gets exception 3 even while another command
    // runs.
    if (!SimIsKnownCommand(state_, code)) {
        return kExceptionIllegalValue;
    }
    if (command.running) {
        return kExceptionBusy;
    }
    bool search = SimIsSearchCommand(code);
    command = SimCommandStatus{};
    command.code = static_cast<uint8_t>(code);
    command.p1 = p1;
    command.p2 = p2;
    command.running = true;
    command.startTick = state_.clock->TickCount();
    command.durationMs = search ? state_.config.timing.searchMs : state_.config.timing.commandMs;
    command.state = search ? kStateProgress : kStateRunning;
    command.value = 0;
    if (search) {
        state_.foundBitmap.fill(0);
    }
    // Lets a command with a duration of 0 finish within this call.
    Poll();
    return 0;
}

void SimCommandRunner::Poll() {
    SimCommandStatus& command = state_.command;
    if (!command.running) {
        return;
    }
    uint32_t elapsed = TicksSince(command.startTick, state_.clock->TickCount());
    if (elapsed >= command.durationMs) {
        Finish();
        return;
    }
    if (command.state == kStateProgress) {
        // 2500 ms of 5000 gives 50. The cap of 99 keeps a running search below 100, and the 64-bit
        // product cannot overflow.
        command.value = static_cast<uint8_t>(std::min<uint64_t>(
            99, static_cast<uint64_t>(elapsed) * 100 / std::max<uint32_t>(command.durationMs, 1)));
    }
}

void SimCommandRunner::Finish() {
    SimCommandStatus& command = state_.command;
    bool ok = SimApplyCommand(state_, command.code, command.p1, command.p2);
    command.running = false;
    command.state = kStateFinished;
    command.value = ok ? 1 : 0;
}

std::array<uint8_t, 4> SimCommandRunner::StatusBytes() const {
    const SimCommandStatus& command = state_.command;
    return {command.code, 0, command.value, command.state};
}

}  // namespace tavrin
