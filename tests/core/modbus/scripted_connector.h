#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "modbus/modbus_connector.h"
#include "platform/clock.h"

namespace tavrin::testing {

using Bytes = std::vector<uint8_t>;

// One Read call's outcome: these bytes (split over several reads if the caller asks for
// fewer), or a failed read call.
struct ScriptedRead {
    Bytes bytes;
    bool fail = false;
};

inline ScriptedRead ReadFailure() {
    return {{}, true};
}

// What a test sees of the transport after the master took ownership of it.
struct ScriptLog {
    std::vector<Bytes> writes;     // every Write attempted, failed ones included
    std::vector<uint8_t> flushes;  // unit of every Flush
    int closes = 0;
};

// A transport whose answers are queued per Write: each Write starts the next queued answer,
// whose pieces the following Reads hand out. A Write with nothing queued makes the unit
// silent; Flush drops what is left of the current answer, as a real line would.
class ScriptedConnector : public IModbusConnector {
public:
    explicit ScriptedConnector(std::shared_ptr<ScriptLog> log) : log_(std::move(log)) {}

    void QueueAnswer(std::vector<ScriptedRead> pieces) { answers_.emplace_back(std::move(pieces)); }
    // Makes the connector wait like a real line: readable at once while answer pieces are
    // left, otherwise the whole time-out passes on the clock. Without it the master sleeps.
    void WaitOn(FakeClock& clock) { waitClock_ = &clock; }
    void FailWrites() { failWrites_ = true; }

    void Close() override { ++log_->closes; }

    bool Write(uint8_t /*unit*/, const uint8_t* bytes, size_t length) override {
        log_->writes.emplace_back(bytes, bytes + length);
        if (failWrites_) {
            return false;
        }
        current_.clear();
        if (!answers_.empty()) {
            current_.assign(answers_.front().begin(), answers_.front().end());
            answers_.pop_front();
        }
        return true;
    }

    bool Read(uint8_t /*unit*/, uint8_t* buffer, size_t maxLength, size_t& received) override {
        received = 0;
        if (current_.empty()) {
            return true;
        }
        ScriptedRead& next = current_.front();
        if (next.fail) {
            current_.pop_front();
            return false;
        }
        received = std::min(maxLength, next.bytes.size());
        std::copy_n(next.bytes.begin(), received, buffer);
        next.bytes.erase(next.bytes.begin(), next.bytes.begin() + static_cast<long>(received));
        if (next.bytes.empty()) {
            current_.pop_front();
        }
        return true;
    }

    InputWait WaitReadable(uint8_t /*unit*/, uint32_t timeoutMs) override {
        if (waitClock_ == nullptr) {
            return InputWait::kUnknown;
        }
        if (!current_.empty()) {
            return InputWait::kReadable;
        }
        waitClock_->Advance(timeoutMs);
        return InputWait::kTimedOut;
    }

    void Flush(uint8_t unit) override {
        log_->flushes.push_back(unit);
        current_.clear();
    }

private:
    std::shared_ptr<ScriptLog> log_;
    std::deque<std::vector<ScriptedRead>> answers_;
    std::deque<ScriptedRead> current_;
    bool failWrites_ = false;
    FakeClock* waitClock_ = nullptr;
};

}  // namespace tavrin::testing
