#pragma once

#include <cstdint>

#include "model/controller_data.h"

namespace tavrin {

// From this tick on the first probe is scheduled at tick 0: closer than one probe interval
// to the 32-bit wrap, a tick taken now would be misread once the counter wraps.
inline constexpr uint32_t kProbeTickWrapGuard = 0xFFFFEC77;

// The tick of a new image's first identification probe.
constexpr uint32_t InitialProbeTick(uint32_t currentTick) {
    return currentTick >= kProbeTickWrapGuard ? 0 : currentTick;
}

// The poll engine's picture of one configured controller.
struct ControllerImage {
    ControllerImage() = default;
    // A new image at polling start: nothing known, every slot empty, first probe due now.
    ControllerImage(uint8_t controllerAddress, uint32_t currentTick)
        : address(controllerAddress), nextProbeTick(InitialProbeTick(currentTick)) {}

    uint8_t address = 0;  // Modbus address 1..247, never 64
    uint32_t modelKind = kModelUnknown;
    uint32_t linkUp = 0;
    uint32_t nextProbeTick = 0;
    uint32_t imageReady = 0;     // initial load of this connection finished
    uint32_t everConnected = 0;  // ready at least once since polling started
    ControllerData data;
    uint32_t refreshTick = 0;  // alarm reads last started afresh
    uint32_t cycleTick = 0;    // the rest of the refresh cycle last started afresh
    uint32_t cycleOpen = 0;    // that cycle has not closed yet (its measurement rows are owed)
    uint32_t journalsIdle = 0;
    uint32_t journalPointersDue = 0;   // a refresh since the ring pointers were last read
    uint32_t journalPointersTick = 0;  // when they were last read
    uint32_t busyReads = 0;            // bit per read kind answered busy: asked at the next refresh
    uint32_t notAnswering = 0;         // the controller failed its last probe or read
    uint32_t probeMs = 0;              // how long its last probe held the line
    uint32_t lateHeldMs = 0;           // line time held since its last timely answer
    uint64_t readingsPulled = 0;       // bit per slot: its state changed, its reading goes next
    uint32_t builtInRelaysPulled = 0;  // a state changed: the built-in relays follow its readings
    uint32_t cyclesStarted = 0;        // refresh cycles started since polling began
    uint32_t refreshAlarmReads = 0;    // requests of a refresh's alarm reads (0 = not counted)
    uint32_t refreshCycleReads = 0;    // and of the rest of its cycle
    uint32_t sensorsResetPending = 0;
    uint32_t relaysResetPending = 0;
};

}  // namespace tavrin
