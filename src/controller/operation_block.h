#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "controller/operation_state.h"
#include "model/text_forms.h"

namespace tavrin {

// Typed reading of the parameters an operation keeps in a 68-byte block: a record to write,
// a 64-bit time, or two small numbers (a device number and a new number or value).
class OperationParameters {
public:
    explicit OperationParameters(const uint8_t* block) : block_(block) {}

    SensorRecord Sensor() const { return Get<SensorRecord>(0); }
    RelayRecord Relay() const { return Get<RelayRecord>(0); }
    int64_t Time() const { return Get<int64_t>(0); }
    uint16_t First() const { return Get<uint16_t>(0); }
    uint16_t Second() const { return Get<uint16_t>(2); }
    const uint8_t* Bytes() const { return block_; }

private:
    template <typename T>
    T Get(size_t offset) const {
        T value;
        std::memcpy(&value, block_ + offset, sizeof value);
        return value;
    }

    const uint8_t* block_;
};

// The parameters in an operation's block, stored by a request and read by the exchanges.
class OperationBlock : public OperationParameters {
public:
    explicit OperationBlock(std::array<uint8_t, kOperationBlockSize>& block)
        : OperationParameters(block.data()), block_(block.data()) {}
    explicit OperationBlock(OperationState& op) : OperationBlock(op.operationBlock) {}

    void SetSensor(const SensorRecord& record) { std::memcpy(block_, &record, sizeof record); }
    void SetRelay(const RelayRecord& record) { std::memcpy(block_, &record, sizeof record); }
    void SetTime(int64_t seconds) { std::memcpy(block_, &seconds, sizeof seconds); }
    void SetNumbers(uint16_t first, uint16_t second) {
        std::memcpy(block_, &first, 2);
        std::memcpy(block_ + 2, &second, 2);
    }

private:
    uint8_t* block_;
};

// An operation as it stood when it ended: its completion is announced before the image is
// updated, and the update takes the finished operation's parameters from this copy.
struct FinishedOperation {
    explicit FinishedOperation(const OperationState& op)
        : code(op.pendingOperation), param(op.operationParam), block(op.operationBlock) {}

    OperationParameters Parameters() const { return OperationParameters(block.data()); }

    uint32_t code;
    uint32_t param;
    std::array<uint8_t, kOperationBlockSize> block;
};

}  // namespace tavrin
