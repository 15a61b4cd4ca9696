#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrin {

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
};

}  // namespace tavrin
