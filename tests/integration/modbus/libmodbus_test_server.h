#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct _modbus;
struct _modbus_mapping_t;

namespace tavrin::testing {

// An independent Modbus slave built on libmodbus, on its own thread: answers functions 4, 6
// and 16 (and whatever else libmodbus serves) from a register table that starts at 0.
// Stop() wakes the thread through a pipe and joins it, so no test waits on a timer.
class LibmodbusTestServer {
public:
    static constexpr int kRegisters = 200;

    LibmodbusTestServer();
    ~LibmodbusTestServer();
    LibmodbusTestServer(const LibmodbusTestServer&) = delete;
    LibmodbusTestServer& operator=(const LibmodbusTestServer&) = delete;

    // Modbus TCP on 127.0.0.1 at a free port; answers every unit id.
    bool StartTcp();
    uint16_t Port() const { return port_; }
    // Modbus RTU on the controlling side of a pseudo-terminal, as slave `unit`. The
    // descriptor stays the caller's.
    bool StartRtu(int ptyMaster, int unit);
    void Stop();

    void SetInputRegister(int index, uint16_t value);
    uint16_t HoldingRegister(int index) const;
    int AcceptedConnections() const { return accepted_.load(); }

private:
    void Run();
    void AcceptClient();
    // false when the connection is gone.
    bool Serve(int fd);

    _modbus* ctx_ = nullptr;
    _modbus_mapping_t* mapping_ = nullptr;
    mutable std::mutex tableMutex_;
    bool rtu_ = false;
    int listenFd_ = -1;
    int rtuFd_ = -1;
    std::vector<int> clients_;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

}  // namespace tavrin::testing
