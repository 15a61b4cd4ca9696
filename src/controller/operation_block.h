#pragma once

#include <cstdint>
#include <cstring>

#include "model/controller_image.h"
#include "model/text_forms.h"

namespace tavrin {

// Typed access to the parameters an operation keeps in its image's 68-byte block: a record to
// write, a 64-bit time, or two small numbers (a device number and a new number or value).
class OperationBlock {
public:
    explicit OperationBlock(ControllerImage& image) : block_(image.operationBlock.data()) {}

    void SetSensor(const SensorRecord& record) { std::memcpy(block_, &record, sizeof record); }
    void SetRelay(const RelayRecord& record) { std::memcpy(block_, &record, sizeof record); }
    void SetTime(int64_t seconds) { std::memcpy(block_, &seconds, sizeof seconds); }
    void SetNumbers(uint16_t first, uint16_t second) {
        std::memcpy(block_, &first, 2);
        std::memcpy(block_ + 2, &second, 2);
    }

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

    uint8_t* block_;
};

}  // namespace tavrin
