#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrin {

// What waiting for an answer found out.
enum class InputWait : uint8_t {
    kReadable,  // input is there (or the pipe failed: the read will tell)
    kTimedOut,  // the whole time passed with nothing to read
    kUnknown,   // this transport cannot wait for input: the caller sleeps instead
};

// A byte pipe under the Modbus master. Every call names the unit so the TCP transport can
// pick the endpoint; the serial transport ignores it.
class IModbusConnector {
public:
    virtual ~IModbusConnector() = default;
    virtual void Close() {}
    virtual bool Write(uint8_t /*unit*/, const uint8_t* /*bytes*/, size_t /*length*/) {
        return false;
    }
    // Sets received to 0 before any work; true when the read call itself succeeded.
    virtual bool Read(uint8_t /*unit*/, uint8_t* /*buffer*/, size_t /*maxLength*/,
                      size_t& received) {
        received = 0;
        return false;
    }
    virtual void Flush(uint8_t /*unit*/) {}
    // Waits until the unit's answer can be read or timeoutMs passed, whichever comes first.
    virtual InputWait WaitReadable(uint8_t /*unit*/, uint32_t /*timeoutMs*/) {
        return InputWait::kUnknown;
    }
};

}  // namespace tavrin
