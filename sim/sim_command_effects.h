#pragma once

#include <cstdint>

#include "sim_controller_state.h"

namespace tavrin {

enum SimCommandCode : uint16_t {
    kSimCmdTogglePassive = 1,
    kSimCmdRemoveSensor = 2,
    kSimCmdMoveSensor = 3,
    kSimCmdRemoveRelay = 4,
    kSimCmdMoveRelay = 5,
    kSimCmdClearLists = 6,
    kSimCmdReadFoundSensor = 7,
    kSimCmdReadFoundRelay = 8,
    kSimCmdReassignDevice = 9,
    kSimCmdSearchSensors = 11,
    kSimCmdSearchRelays = 12,
    kSimCmdAbort = 13,
    kSimCmdResetRelays = 14,
    kSimCmdNewNetwork = 15,
    kSimCmdInsertSensor = 16,
    kSimCmdInsertRelay = 17,
    kSimCmdNewNetworkKeepLinks = 18,
    kSimCmdClearJournals = 20,
    kSimCmdCalibrate = 32,
};

// Whether the controller knows the command (18 only on the 8-sensor model).
bool SimIsKnownCommand(const SimControllerState& state, uint16_t code);
bool SimIsSearchCommand(uint16_t code);

// Carries out a finished command; false when it failed (no such sensor, place taken, ...).
bool SimApplyCommand(SimControllerState& state, uint16_t code, uint16_t p1, uint16_t p2);

// Journal entries for a sensor or relay record written over the register map, and the
// changed-table bit.
void SimJournalSensorWrite(SimControllerState& state, int slot, const SensorRecord& before);
void SimJournalRelayWrite(SimControllerState& state, int index, const RelayRecord& before);

}  // namespace tavrin
