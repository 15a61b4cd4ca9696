#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "sim_plant.h"

namespace tavrin {

// Modbus TCP server in front of a SimPlant: one listening socket, any number of clients, the
// unit id of each request selects the controller. One thread serves everything with poll();
// Stop wakes it through a pipe and joins it, so start and stop are deterministic.
class SimTcpServer {
public:
    explicit SimTcpServer(SimPlant& plant) : plant_(plant) {}
    ~SimTcpServer() { Stop(); }
    SimTcpServer(const SimTcpServer&) = delete;
    SimTcpServer& operator=(const SimTcpServer&) = delete;

    // Binds host:port (port 0 picks a free one) and starts serving. host is an IPv4 address.
    bool Start(const std::string& host, uint16_t port, std::string& error);
    void Stop();

    // The exception a unit without a controller answers with (before Start): 0x0B by default,
    // as a gateway whose target did not respond; 0x0A for a gateway that knows the unit has
    // no path.
    void SetUnknownUnitException(uint8_t code) { unknownUnit_ = code; }

    uint16_t Port() const { return port_; }
    const std::string& Host() const { return host_; }
    // Connections accepted so far (including closed ones).
    size_t AcceptedCount() const { return accepted_.load(); }

private:
    void Run();

    SimPlant& plant_;
    std::string host_;
    uint16_t port_ = 0;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread thread_;
    std::atomic<size_t> accepted_{0};
    uint8_t unknownUnit_ = kSimGatewayNoResponse;
};

}  // namespace tavrin
