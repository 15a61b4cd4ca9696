// Operation requests: checked and stored under the lock; the poll thread carries them out.
#include <algorithm>
#include <cstring>

#include "controller/controllers_poll_engine.h"
#include "controller/operation_block.h"

namespace tavrin {
namespace {

bool IsSensorSlot(int slot) {
    return slot >= 0 && slot < kMaxSensorSlots;
}
bool IsRelayIndex(int index) {
    return index >= 0 && index < kMaxRelays;
}

// Bus address 0 is never read: reading starts above it.
bool NamesABusAddress(const std::array<uint8_t, kFoundBitmapSize>& bitmap) {
    return (bitmap[0] & 0xFE) != 0 ||
           std::any_of(bitmap.begin() + 1, bitmap.end(), [](uint8_t byte) { return byte != 0; });
}

}  // namespace

template <typename SetParameters>
bool ControllersPollEngine::AcceptOperation(uint8_t address, DeviceOperation operation,
                                            const PasswordBytes& password,
                                            SetParameters&& setParameters) {
    TCsLock hold(lock);
    ControllerImage* image = FindImage(address);
    if (image == nullptr || !image->linkUp || !image->imageReady ||
        image->pendingOperation != kOpNone) {
        return false;
    }
    image->operationParam = 0;
    image->operationBlock.fill(0);
    image->cancelRequested = 0;
    setParameters(*image);
    image->operationStep = 0;
    image->retryRequest = 0;
    image->cancelReported = 0;
    image->operationResult = 0;  // nothing of an earlier operation passes for this one's result
    std::memcpy(image->operationPassword.data(), password.data(), kPasswordBytes);
    image->pendingOperation = operation;
    return true;
}

bool ControllersPollEngine::RequestToggleMeasurement(uint8_t address,
                                                     const PasswordBytes& password) {
    return AcceptOperation(address, kOpToggleMeasurement, password, [](ControllerImage& image) {
        image.operationParam = image.data.measurementRunning ? 0 : 1;
    });
}

bool ControllersPollEngine::RequestSetClock(uint8_t address, int64_t seconds,
                                            const PasswordBytes& password) {
    return AcceptOperation(address, kOpSetClock, password,
                           [&](ControllerImage& image) { OperationBlock(image).SetTime(seconds); });
}

bool ControllersPollEngine::RequestSetNetworkPassword(uint8_t address, const uint8_t* bytes,
                                                      size_t length,
                                                      const PasswordBytes& password) {
    return AcceptOperation(address, kOpSetNetworkPassword, password, [&](ControllerImage& image) {
        std::memcpy(image.operationBlock.data(), bytes, std::min(length, kPasswordBytes));
    });
}

bool ControllersPollEngine::RequestWriteSensorRecord(uint8_t address, int slot,
                                                     const SensorRecord& record,
                                                     const PasswordBytes& password) {
    if (!IsSensorSlot(slot)) {
        return false;
    }
    return AcceptOperation(address, kOpWriteSensorRecord, password, [&](ControllerImage& image) {
        image.operationParam = static_cast<uint32_t>(slot);
        OperationBlock(image).SetSensor(record);
    });
}

bool ControllersPollEngine::RequestWriteRelayRecord(uint8_t address, int index,
                                                    const RelayRecord& record,
                                                    const PasswordBytes& password) {
    if (!IsRelayIndex(index)) {
        return false;
    }
    return AcceptOperation(address, kOpWriteRelayRecord, password, [&](ControllerImage& image) {
        image.operationParam = static_cast<uint32_t>(index);
        OperationBlock(image).SetRelay(record);
    });
}

bool ControllersPollEngine::RequestToggleSensorPassive(uint8_t address, int slot,
                                                       const PasswordBytes& password) {
    if (!IsSensorSlot(slot)) {
        return false;
    }
    return AcceptOperation(address, kOpToggleSensorPassive, password, [&](ControllerImage& image) {
        image.operationParam = static_cast<uint32_t>(slot);
        OperationBlock(image).SetNumbers(SensorNumber(static_cast<unsigned>(slot)), 0);
    });
}

bool ControllersPollEngine::RequestChangeSensorAddress(uint8_t address, int slot, int newNumber,
                                                       const PasswordBytes& password) {
    if (!IsSensorSlot(slot)) {
        return false;
    }
    return AcceptOperation(address, kOpChangeSensorAddress, password, [&](ControllerImage& image) {
        image.operationParam = static_cast<uint32_t>(slot);
        OperationBlock(image).SetNumbers(SensorNumber(static_cast<unsigned>(slot)),
                                         static_cast<uint16_t>(newNumber));
    });
}

bool ControllersPollEngine::RequestRemoveSensor(uint8_t address, int slot,
                                                const PasswordBytes& password) {
    if (!IsSensorSlot(slot)) {
        return false;
    }
    return AcceptOperation(address, kOpRemoveSensor, password, [&](ControllerImage& image) {
        image.operationParam = static_cast<uint32_t>(slot);
        OperationBlock(image).SetNumbers(SensorNumber(static_cast<unsigned>(slot)), 0);
    });
}

bool ControllersPollEngine::RequestChangeRelayAddress(uint8_t address, int index, int newNumber,
                                                      const PasswordBytes& password) {
    if (!IsRelayIndex(index)) {
        return false;
    }
    return AcceptOperation(address, kOpChangeRelayAddress, password, [&](ControllerImage& image) {
        image.operationParam = static_cast<uint32_t>(index);
        OperationBlock(image).SetNumbers(static_cast<uint16_t>(index + 1),
                                         static_cast<uint16_t>(newNumber));
    });
}

bool ControllersPollEngine::RequestRemoveRelay(uint8_t address, int index,
                                               const PasswordBytes& password) {
    if (!IsRelayIndex(index)) {
        return false;
    }
    return AcceptOperation(address, kOpRemoveRelay, password, [&](ControllerImage& image) {
        image.operationParam = static_cast<uint32_t>(index);
        OperationBlock(image).SetNumbers(static_cast<uint16_t>(index + 1), 0);
    });
}

bool ControllersPollEngine::RequestClearLists(uint8_t address, bool sensors, bool relays,
                                              bool passiveSensors, bool links,
                                              const PasswordBytes& password) {
    return AcceptOperation(address, kOpClearLists, password, [&](ControllerImage& image) {
        image.operationParam = (sensors ? kClearSensors : 0u) | (relays ? kClearRelays : 0u) |
                               (passiveSensors ? kClearPassiveSensors : 0u) |
                               (links ? kClearLinks : 0u);
    });
}

bool ControllersPollEngine::RequestResetRelays(uint8_t address, const PasswordBytes& password) {
    return AcceptOperation(address, kOpResetRelays, password, [](ControllerImage&) {});
}

bool ControllersPollEngine::RequestNewNetwork(uint8_t address, bool keepLinks,
                                              const PasswordBytes& password) {
    return AcceptOperation(address, kOpNewNetwork, password, [&](ControllerImage& image) {
        image.operationParam = keepLinks ? 1 : 0;
    });
}

bool ControllersPollEngine::RequestSearchDevices(uint8_t address, bool sensors,
                                                 const PasswordBytes& password) {
    return AcceptOperation(address, kOpSearchDevices, password,
                           [&](ControllerImage& image) { image.operationParam = sensors ? 1 : 0; });
}

bool ControllersPollEngine::RequestReadFoundDevices(
    uint8_t address, bool sensors, const std::array<uint8_t, kFoundBitmapSize>& bitmap,
    const PasswordBytes& password) {
    if (!NamesABusAddress(bitmap)) {
        return false;
    }
    return AcceptOperation(address, kOpReadFoundDevices, password, [&](ControllerImage& image) {
        image.operationParam = sensors ? 1 : 0;
        std::memcpy(image.operationBlock.data(), bitmap.data(), bitmap.size());
        image.operationBlock[0] &= 0xFE;  // bus address 0: neither read nor counted
    });
}

bool ControllersPollEngine::RequestReassignFoundDevice(uint8_t address, uint8_t busAddress,
                                                       uint8_t newNumber,
                                                       const PasswordBytes& password) {
    return AcceptOperation(address, kOpReassignFoundDevice, password, [&](ControllerImage& image) {
        OperationBlock(image).SetNumbers(busAddress, newNumber);
    });
}

bool ControllersPollEngine::RequestInsertSensor(uint8_t address, int slotNumber,
                                                const SensorRecord& record,
                                                const PasswordBytes& password) {
    return AcceptOperation(address, kOpInsertSensor, password, [&](ControllerImage& image) {
        image.operationParam =
            static_cast<uint32_t>(std::clamp(slotNumber - 1, 0, kMaxSensorSlots - 1));
        OperationBlock(image).SetSensor(record);
    });
}

bool ControllersPollEngine::RequestInsertRelay(uint8_t address, int relayNumber,
                                               const RelayRecord& record,
                                               const PasswordBytes& password) {
    return AcceptOperation(address, kOpInsertRelay, password, [&](ControllerImage& image) {
        image.operationParam = relayNumber >= 1 && relayNumber <= kMaxRelays ? relayNumber - 1 : 0;
        OperationBlock(image).SetRelay(record);
    });
}

bool ControllersPollEngine::RequestClearJournals(uint8_t address, bool events, bool thresholds,
                                                 bool measurements, const PasswordBytes& password) {
    return AcceptOperation(address, kOpClearJournals, password, [&](ControllerImage& image) {
        image.operationParam = (events ? kClearEventJournal : 0u) |
                               (thresholds ? kClearThresholdJournal : 0u) |
                               (measurements ? kClearMeasurementJournal : 0u);
    });
}

bool ControllersPollEngine::RequestCalibrateSensor(uint8_t address, int slot, uint16_t value,
                                                   const PasswordBytes& password) {
    if (!IsSensorSlot(slot)) {
        return false;
    }
    return AcceptOperation(address, kOpCalibrateSensor, password, [&](ControllerImage& image) {
        image.operationParam = static_cast<uint32_t>(slot);
        OperationBlock(image).SetNumbers(SensorNumber(static_cast<unsigned>(slot)), value);
    });
}

bool ControllersPollEngine::CancelOperation(uint8_t address, DeviceOperation operation) {
    TCsLock hold(lock);
    ControllerImage* image = FindImage(address);
    if (image == nullptr || !image->linkUp || !image->imageReady ||
        image->pendingOperation != operation) {
        return false;
    }
    image->cancelRequested = 1;
    return true;
}

bool ControllersPollEngine::CancelSearchDevices(uint8_t address) {
    return CancelOperation(address, kOpSearchDevices);
}

bool ControllersPollEngine::CancelReadFoundDevices(uint8_t address) {
    return CancelOperation(address, kOpReadFoundDevices);
}

}  // namespace tavrin
