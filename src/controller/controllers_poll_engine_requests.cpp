// Operation requests: any thread checks their arguments and leaves them, as orders, for the
// operation runner, which checks them against the facts the poll thread published.
#include <algorithm>
#include <cstring>
#include <utility>

#include "controller/controllers_poll_engine.h"
#include "controller/operation_block.h"

namespace tavrin {
namespace {

// Slots count from 0, so kMaxSensorSlots itself is refused. The test is made on the signed value,
// before the requests cast it to uint32_t, where -1 would turn into 4294967295.
bool IsSensorSlot(int slot) {
    return slot >= 0 && slot < kMaxSensorSlots;
}
// Indexes count from 0 while relay numbers count from 1, so the last relay's number is already out
// of range as an index.
bool IsRelayIndex(int index) {
    return index >= 0 && index < kMaxRelays;
}

// Bus address 0 is never read: reading starts above it.
bool NamesABusAddress(const std::array<uint8_t, kFoundBitmapSize>& bitmap) {
    // The mask drops the bit of address 0: a bitmap with only 0x01 in its first byte names
    // nothing, while 0x03 there still names address 1. The other bytes count whole.
    return (bitmap[0] & 0xFE) != 0 ||
           std::any_of(bitmap.begin() + 1, bitmap.end(), [](uint8_t byte) { return byte != 0; });
}

}  // namespace

// The Request methods all end here. Each passes a small function that writes its parameters into
// the order, in param, in the block or in both, and that can look at the published facts. Most of
// these functions capture the caller's arguments by reference, so they are valid only until the
// request returns and must not be kept for later. What Accept returns goes back to the caller
// unchanged.
template <typename SetParameters>
bool ControllersPollEngine::AcceptOperation(uint8_t address, DeviceOperation operation,
                                            const PasswordBytes& password,
                                            SetParameters&& setParameters) {
    return operations_.Accept(address, operation, password,
                              std::forward<SetParameters>(setParameters));
}

bool ControllersPollEngine::RequestToggleMeasurement(uint8_t address,
                                                     const PasswordBytes& password) {
    return AcceptOperation(address, kOpToggleMeasurement, password,
                           [](OperationOrder& order, const ControllerFacts& facts) {
                               // The order carries the wanted state, not a toggle: 0 when the
                               // facts say measurement is running, 1 when they say it is not. Two
                               // requests made before the facts change therefore ask for the same
                               // state.
                               order.param = facts.measurementRunning ? 0 : 1;
                           });
}

bool ControllersPollEngine::RequestSetClock(uint8_t address, int64_t seconds,
                                            const PasswordBytes& password) {
    return AcceptOperation(address, kOpSetClock, password,
                           [&](OperationOrder& order, const ControllerFacts&) {
                               // The time travels in the block alone; param is not set here.
                               OperationBlock(order.block).SetTime(seconds);
                           });
}

// Two passwords are involved: password goes to Accept as in the other requests, while bytes is the
// new one and becomes the order's content. The caller must keep length readable bytes behind the
// pointer.
bool ControllersPollEngine::RequestSetNetworkPassword(uint8_t address, const uint8_t* bytes,
                                                      size_t length,
                                                      const PasswordBytes& password) {
    return AcceptOperation(address, kOpSetNetworkPassword, password,
                           [&](OperationOrder& order, const ControllerFacts&) {
                               // Anything beyond kPasswordBytes is cut off without an error. A
                               // shorter password leaves the rest of the block as the order
                               // already had it.
                               std::memcpy(order.block.data(), bytes,
                                           std::min(length, kPasswordBytes));
                           });
}

bool ControllersPollEngine::RequestWriteSensorRecord(uint8_t address, int slot,
                                                     const SensorRecord& record,
                                                     const PasswordBytes& password) {
    // Refused before an order is made, so a bad slot never reaches Accept. The other requests that
    // take a slot or an index directly do the same.
    if (!IsSensorSlot(slot)) {
        return false;
    }
    return AcceptOperation(address, kOpWriteSensorRecord, password,
                           [&](OperationOrder& order, const ControllerFacts&) {
                               // The slot goes in param, counted from 0, and the record's content
                               // goes in the block.
                               order.param = static_cast<uint32_t>(slot);
                               OperationBlock(order.block).SetSensor(record);
                           });
}

bool ControllersPollEngine::RequestWriteRelayRecord(uint8_t address, int index,
                                                    const RelayRecord& record,
                                                    const PasswordBytes& password) {
    if (!IsRelayIndex(index)) {
        return false;
    }
    return AcceptOperation(address, kOpWriteRelayRecord, password,
                           [&](OperationOrder& order, const ControllerFacts&) {
                               // Laid out like a sensor record order: the index from 0 in param,
                               // the record in the block.
                               order.param = static_cast<uint32_t>(index);
                               OperationBlock(order.block).SetRelay(record);
                           });
}

bool ControllersPollEngine::RequestToggleSensorPassive(uint8_t address, int slot,
                                                       const PasswordBytes& password) {
    if (!IsSensorSlot(slot)) {
        return false;
    }
    return AcceptOperation(
        address, kOpToggleSensorPassive, password,
        [&](OperationOrder& order, const ControllerFacts&) {
            order.param = static_cast<uint32_t>(slot);
            // The sensor is named twice, by slot in param and by its number in the block; the
            // second number has no use here and is 0. Unlike RequestToggleMeasurement, the order
            // does not say which state is wanted.
            OperationBlock(order.block).SetNumbers(SensorNumber(static_cast<unsigned>(slot)), 0);
        });
}

bool ControllersPollEngine::RequestChangeSensorAddress(uint8_t address, int slot, int newNumber,
                                                       const PasswordBytes& password) {
    if (!IsSensorSlot(slot)) {
        return false;
    }
    return AcceptOperation(address, kOpChangeSensorAddress, password,
                           [&](OperationOrder& order, const ControllerFacts&) {
                               order.param = static_cast<uint32_t>(slot);
                               // The present number comes first and the new one second. Only 16
                               // bits of newNumber are kept, so the caller must pass a value from
                               // 0 to 65535.
                               OperationBlock(order.block)
                                   .SetNumbers(SensorNumber(static_cast<unsigned>(slot)),
                                               static_cast<uint16_t>(newNumber));
                           });
}

bool ControllersPollEngine::RequestRemoveSensor(uint8_t address, int slot,
                                                const PasswordBytes& password) {
    if (!IsSensorSlot(slot)) {
        return false;
    }
    return AcceptOperation(
        address, kOpRemoveSensor, password, [&](OperationOrder& order, const ControllerFacts&) {
            order.param = static_cast<uint32_t>(slot);
            // The block has the same form as for a change of address, with 0 in place of a new
            // number; the operation code tells the two apart.
            OperationBlock(order.block).SetNumbers(SensorNumber(static_cast<unsigned>(slot)), 0);
        });
}

bool ControllersPollEngine::RequestChangeRelayAddress(uint8_t address, int index, int newNumber,
                                                      const PasswordBytes& password) {
    if (!IsRelayIndex(index)) {
        return false;
    }
    return AcceptOperation(address, kOpChangeRelayAddress, password,
                           [&](OperationOrder& order, const ControllerFacts&) {
                               order.param = static_cast<uint32_t>(index);
                               // Relay numbers are the index plus one, so index 0 is sent as
                               // number 1, while param keeps the index from 0. The cast keeps 16
                               // bits of newNumber, as for sensors.
                               OperationBlock(order.block)
                                   .SetNumbers(static_cast<uint16_t>(index + 1),
                                               static_cast<uint16_t>(newNumber));
                           });
}

bool ControllersPollEngine::RequestRemoveRelay(uint8_t address, int index,
                                               const PasswordBytes& password) {
    if (!IsRelayIndex(index)) {
        return false;
    }
    return AcceptOperation(
        address, kOpRemoveRelay, password, [&](OperationOrder& order, const ControllerFacts&) {
            order.param = static_cast<uint32_t>(index);
            // Index 4 gives param 4 and number 5 in the block, with 0 as the unused second number.
            OperationBlock(order.block).SetNumbers(static_cast<uint16_t>(index + 1), 0);
        });
}

bool ControllersPollEngine::RequestClearLists(uint8_t address, bool sensors, bool relays,
                                              bool passiveSensors, bool links,
                                              const PasswordBytes& password) {
    return AcceptOperation(
        address, kOpClearLists, password, [&](OperationOrder& order, const ControllerFacts&) {
            // Each chosen list adds its own flag, so sensors and links together give kClearSensors
            // | kClearLinks. With nothing chosen param is 0, and the order is still passed on.
            order.param = (sensors ? kClearSensors : 0u) | (relays ? kClearRelays : 0u) |
                          (passiveSensors ? kClearPassiveSensors : 0u) | (links ? kClearLinks : 0u);
        });
}

// The operation needs no parameters, but Accept still takes a function to set them, so an empty
// one is given.
bool ControllersPollEngine::RequestResetRelays(uint8_t address, const PasswordBytes& password) {
    return AcceptOperation(address, kOpResetRelays, password,
                           [](OperationOrder&, const ControllerFacts&) {});
}

bool ControllersPollEngine::RequestNewNetwork(uint8_t address, bool keepLinks,
                                              const PasswordBytes& password) {
    // keepLinks is the only parameter and goes in param, 1 to keep them and 0 otherwise.
    return AcceptOperation(
        address, kOpNewNetwork, password,
        [&](OperationOrder& order, const ControllerFacts&) { order.param = keepLinks ? 1 : 0; });
}

bool ControllersPollEngine::RequestSearchDevices(uint8_t address, bool sensors,
                                                 const PasswordBytes& password) {
    // The kind of device searched for goes in param, coded as in RequestReadFoundDevices: 1 for
    // sensors, 0 otherwise.
    return AcceptOperation(
        address, kOpSearchDevices, password,
        [&](OperationOrder& order, const ControllerFacts&) { order.param = sensors ? 1 : 0; });
}

bool ControllersPollEngine::RequestReadFoundDevices(
    uint8_t address, bool sensors, const std::array<uint8_t, kFoundBitmapSize>& bitmap,
    const PasswordBytes& password) {
    // A bitmap that names no address above 0 is refused here, so clearing the lowest bit further
    // down can never leave an accepted order with nothing to read.
    if (!NamesABusAddress(bitmap)) {
        return false;
    }
    return AcceptOperation(address, kOpReadFoundDevices, password,
                           [&](OperationOrder& order, const ControllerFacts&) {
                               order.param = sensors ? 1 : 0;
                               // The whole bitmap is copied, so the block must hold at least
                               // kFoundBitmapSize bytes. A first byte of 0x05 ends up as 0x04
                               // after the next line.
                               std::memcpy(order.block.data(), bitmap.data(), bitmap.size());
                               order.block[0] &= 0xFE;  // bus address 0: neither read nor counted
                           });
}

bool ControllersPollEngine::RequestReassignFoundDevice(uint8_t address, uint8_t busAddress,
                                                       uint8_t newNumber,
                                                       const PasswordBytes& password) {
    return AcceptOperation(address, kOpReassignFoundDevice, password,
                           [&](OperationOrder& order, const ControllerFacts&) {
                               // The device is named by its bus address and not by a slot or an
                               // index, so no slot check applies and param is not set.
                               OperationBlock(order.block).SetNumbers(busAddress, newNumber);
                           });
}

bool ControllersPollEngine::RequestInsertSensor(uint8_t address, int slotNumber,
                                                const SensorRecord& record,
                                                const PasswordBytes& password) {
    return AcceptOperation(
        address, kOpInsertSensor, password, [&](OperationOrder& order, const ControllerFacts&) {
            // Takes a number from 1, not a slot from 0, and brings it into range instead of
            // refusing it: 1 gives slot 0, 0 also gives slot 0, and a number past the end gives
            // the last slot.
            order.param = static_cast<uint32_t>(std::clamp(slotNumber - 1, 0, kMaxSensorSlots - 1));
            OperationBlock(order.block).SetSensor(record);
        });
}

bool ControllersPollEngine::RequestInsertRelay(uint8_t address, int relayNumber,
                                               const RelayRecord& record,
                                               const PasswordBytes& password) {
    return AcceptOperation(
        address, kOpInsertRelay, password, [&](OperationOrder& order, const ControllerFacts&) {
            // Number 1 gives index 0 and kMaxRelays gives the last index. A number outside that
            // range gives index 0, whichever end it passed.
            order.param = relayNumber >= 1 && relayNumber <= kMaxRelays ? relayNumber - 1 : 0;
            OperationBlock(order.block).SetRelay(record);
        });
}

bool ControllersPollEngine::RequestClearJournals(uint8_t address, bool events, bool thresholds,
                                                 bool measurements, const PasswordBytes& password) {
    return AcceptOperation(address, kOpClearJournals, password,
                           [&](OperationOrder& order, const ControllerFacts&) {
                               // The flags combine as in RequestClearLists: events and
                               // measurements together set two bits and leave the threshold bit
                               // clear.
                               order.param = (events ? kClearEventJournal : 0u) |
                                             (thresholds ? kClearThresholdJournal : 0u) |
                                             (measurements ? kClearMeasurementJournal : 0u);
                           });
}

bool ControllersPollEngine::RequestCalibrateSensor(uint8_t address, int slot, uint16_t value,
                                                   const PasswordBytes& password) {
    if (!IsSensorSlot(slot)) {
        return false;
    }
    return AcceptOperation(address, kOpCalibrateSensor, password,
                           [&](OperationOrder& order, const ControllerFacts&) {
                               order.param = static_cast<uint32_t>(slot);
                               // The second number carries the calibration value, where the change
                               // of address puts the new number.
                               OperationBlock(order.block)
                                   .SetNumbers(SensorNumber(static_cast<unsigned>(slot)), value);
                           });
}

// Cancelling names the operation as well as the controller, so this asks only for the search to
// end and not for some other operation at the same address.
bool ControllersPollEngine::CancelSearchDevices(uint8_t address) {
    return operations_.Cancel(address, kOpSearchDevices);
}

// A separate call from CancelSearchDevices because searching and reading what was found are two
// orders with their own codes.
bool ControllersPollEngine::CancelReadFoundDevices(uint8_t address) {
    return operations_.Cancel(address, kOpReadFoundDevices);
}

}  // namespace tavrin
