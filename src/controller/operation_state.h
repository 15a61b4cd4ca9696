#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/relay_record.h"
#include "model/sensor_record.h"

namespace tavrin {

inline constexpr size_t kOperationBlockSize = 68;
inline constexpr size_t kOperationPasswordLength = 8;
inline constexpr size_t kFoundBitmapSize = 32;

// Where the operation pending on one controller stands: what was asked, how far its exchanges
// got and what they brought back.
struct OperationState {
    uint32_t pendingOperation = 0;  // operation code 1..22, 0 = none
    uint32_t operationParam = 0;
    std::array<uint8_t, kOperationBlockSize> operationBlock{};
    uint32_t operationStep = 0;
    std::array<char, kOperationPasswordLength> operationPassword{};
    uint32_t retryRequest = 0;
    uint32_t cancelRequested = 0;
    uint32_t cancelReported = 0;  // OnOperationCancelled raised: an operation is cancelled once
    uint32_t operationResult = 0;
    std::array<uint8_t, kFoundBitmapSize> foundBitmap{};  // bit n%8 of byte n/8: address n found
    uint32_t foundIndex = 0;
    uint32_t foundProgress = 0;
    SensorRecord scratchSensor{};
    RelayRecord scratchRelay{};

    bool IsFound(uint8_t deviceAddress) const {
        return (foundBitmap[deviceAddress / 8] >> (deviceAddress % 8)) & 1u;
    }
};

static_assert(sizeof(SensorRecord) == kOperationBlockSize, "a record to write fits the block");

}  // namespace tavrin
