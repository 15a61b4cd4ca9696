#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "modbus/modbus_connector.h"
#include "platform/clock.h"
#include "platform/unique_fd.h"
#include "platform/wait_interrupt.h"

namespace tavrin {

struct ModbusTcpTimeouts {
    int receiveMs = 5000;
    int sendMs = 5000;
    // A plain blocking connect may hang for minutes and would stall every other controller.
    int connectMs = 5000;
};

// Modbus TCP: one endpoint per controller address, several addresses may share one (a
// gateway). Connections are made on first use and dropped by Flush, a send error or Close.
class ModbusTcpConnector : public IModbusConnector {
public:
    // Waiting for an answer goes through the clock; connecting and sending keep their socket
    // time-outs. interrupt, when given, cuts short every wait for a connection or an answer.
    explicit ModbusTcpConnector(ModbusTcpTimeouts timeouts = {},
                                Clock& clock = SystemClock::Instance(),
                                const WaitInterrupt* interrupt = nullptr);
    ~ModbusTcpConnector() override;

    // ip: IPv4 address, first octet most significant. Units with the same ip and port share
    // one endpoint and its socket; false when the unit already has an endpoint.
    bool AddTcpEndpoint(uint8_t unit, uint32_t ip, uint16_t port);

    size_t EndpointCount() const { return endpoints_.size(); }
    // Whether the endpoint serving unit currently holds a socket.
    bool IsConnected(uint8_t unit) const;

    // Drops every connection and forgets every endpoint and mapping.
    void Close() override;
    bool Write(uint8_t unit, const uint8_t* bytes, size_t length) override;
    // A time-out or error fails and keeps the socket; a closed peer gives true with 0 bytes.
    // The receive time-out counts from the last Write (or the connection): it bounds the
    // whole answer, so a peer that trickles its bytes holds the line no longer than a silent
    // one.
    bool Read(uint8_t unit, uint8_t* buffer, size_t maxLength, size_t& received) override;
    // Drops the unit's connection so that the next exchange connects afresh.
    void Flush(uint8_t unit) override;
    // Without a connection there is nothing to wait for: the read connects and tells.
    InputWait WaitReadable(uint8_t unit, uint32_t timeoutMs) override;

private:
    struct Endpoint {
        uint32_t ip = 0;
        uint16_t port = 0;
        UniqueFd socket;
        uint32_t requestTick = 0;  // when the answer being read was asked for
    };

    // The unit's endpoint, else unit 0's, else none.
    Endpoint* Lookup(uint8_t unit) const;
    Endpoint* Connected(uint8_t unit);
    bool Connect(Endpoint& endpoint) const;
    static void Drop(Endpoint& endpoint);
    int WakeFd() const { return interrupt_ != nullptr ? interrupt_->Fd() : -1; }

    ModbusTcpTimeouts timeouts_;
    Clock& clock_;
    const WaitInterrupt* interrupt_;
    std::vector<std::unique_ptr<Endpoint>> endpoints_;
    std::map<uint8_t, Endpoint*> unitMap_;
};

}  // namespace tavrin
