#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "integration/modbus/libmodbus_test_server.h"
#include "modbus/modbus_master.h"
#include "modbus/modbus_tcp_connector.h"
#include "platform/unique_fd.h"

namespace tavrin {
namespace {

using testing::LibmodbusTestServer;
using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr uint32_t kLoopback = 0x7F000001;

// A loopback socket bound to a free port, listening or not.
struct LoopbackPeer {
    explicit LoopbackPeer(bool listen) : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(kLoopback);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
        port = ntohs(address.sin_port);
        if (listen) {
            EXPECT_EQ(::listen(fd.Get(), 4), 0);
        }
    }
    UniqueFd fd;
    uint16_t port = 0;
};

// Accepts one connection, reads a request, then calls onRequest and sends a read answer of
// one register a byte at a time, gap apart, until it is through or the station hangs up.
class TricklingPeer {
public:
    TricklingPeer(milliseconds gap, std::function<void()> onRequest = {})
        : listener_(true), thread_([this, gap, onRequest] { Serve(gap, onRequest); }) {}
    ~TricklingPeer() {
        stop_ = true;
        ::shutdown(listener_.fd.Get(), SHUT_RDWR);
        thread_.join();
    }
    uint16_t Port() const { return listener_.port; }
    int Sent() const { return sent_.load(); }

private:
    void Serve(milliseconds gap, const std::function<void()>& onRequest) {
        UniqueFd client(::accept(listener_.fd.Get(), nullptr, nullptr));
        uint8_t request[12];
        if (!client.Valid() || !ReadAll(client.Get(), request, sizeof request)) {
            return;
        }
        if (onRequest) {
            onRequest();
        }
        const uint8_t answer[] = {request[0], request[1], 0, 0, 0, 5, request[6], 4, 2, 0x12, 0x34};
        for (uint8_t byte : answer) {
            if (stop_ || ::send(client.Get(), &byte, 1, MSG_NOSIGNAL) != 1) {
                return;
            }
            ++sent_;
            for (auto waited = milliseconds(0); waited < gap && !stop_; waited += milliseconds(5)) {
                std::this_thread::sleep_for(milliseconds(5));
            }
        }
    }

    LoopbackPeer listener_;
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    std::thread thread_;
};

milliseconds Since(steady_clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
}

// The registers libmodbus serves, as they travel: high byte first.
Bytes RegisterBytes(int first, int count) {
    Bytes bytes;
    for (int i = first; i < first + count; ++i) {
        uint16_t value = static_cast<uint16_t>(0x1200 + i * 0x0101);
        bytes.push_back(static_cast<uint8_t>(value >> 8));
        bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    }
    return bytes;
}

class TcpAgainstLibmodbus : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < LibmodbusTestServer::kRegisters; ++i) {
            Bytes value = RegisterBytes(i, 1);
            server_.SetInputRegister(i, static_cast<uint16_t>(value[0] << 8 | value[1]));
        }
        ASSERT_TRUE(server_.StartTcp());
    }

    // A master on a TCP connector the test can still look into.
    ModbusTcpConnector& AttachConnector(ModbusMaster& master) {
        auto connector = std::make_unique<ModbusTcpConnector>();
        ModbusTcpConnector& handle = *connector;
        EXPECT_TRUE(master.SetTransport(std::move(connector), true));
        return handle;
    }

    LibmodbusTestServer server_;
};

TEST_F(TcpAgainstLibmodbus, ReadsAndWritesRegisters) {
    ModbusMaster master(SystemClock::Instance());
    ASSERT_TRUE(master.AddTcpEndpoint(1, kLoopback, server_.Port()));

    Bytes registers(2 * 120);  // the station's largest exchange
    ASSERT_EQ(master.Transact(1, 4, 10, 120, registers.data(), true), kModbusSuccess);
    EXPECT_EQ(registers, RegisterBytes(10, 120));

    Bytes written = {0xCA, 0xFE, 0x00, 0x01, 0xFF, 0x00};
    ASSERT_EQ(master.Transact(1, 16, 20, 3, written.data(), true), kModbusSuccess);
    EXPECT_EQ(server_.HoldingRegister(20), 0xCAFE);
    EXPECT_EQ(server_.HoldingRegister(21), 0x0001);
    EXPECT_EQ(server_.HoldingRegister(22), 0xFF00);

    ASSERT_EQ(master.Transact(1, 6, 30, 0xBEEF, true), kModbusSuccess);
    EXPECT_EQ(server_.HoldingRegister(30), 0xBEEF);

    Bytes beyond(4);
    EXPECT_EQ(master.Transact(1, 4, LibmodbusTestServer::kRegisters, 2, beyond.data(), true),
              kModbusIllegalDataAddress);
    EXPECT_EQ(master.GetTransactionId(), 4);
    EXPECT_EQ(server_.AcceptedConnections(), 1);
}

TEST_F(TcpAgainstLibmodbus, UnitsOnOneEndpointShareOneConnectionUntilEitherFlushes) {
    ModbusMaster master(SystemClock::Instance());
    ModbusTcpConnector& tcp = AttachConnector(master);
    ASSERT_TRUE(tcp.AddTcpEndpoint(1, kLoopback, server_.Port()));
    ASSERT_TRUE(tcp.AddTcpEndpoint(2, kLoopback, server_.Port()));

    Bytes registers(2);
    ASSERT_EQ(master.Transact(1, 4, 0, 1, registers.data(), true), kModbusSuccess);
    ASSERT_EQ(master.Transact(2, 4, 0, 1, registers.data(), true), kModbusSuccess);
    EXPECT_EQ(server_.AcceptedConnections(), 1);
    EXPECT_TRUE(tcp.IsConnected(1));

    tcp.Flush(2);
    EXPECT_FALSE(tcp.IsConnected(1));
    ASSERT_EQ(master.Transact(1, 4, 0, 1, registers.data(), true), kModbusSuccess);
    EXPECT_EQ(server_.AcceptedConnections(), 2);
}

TEST_F(TcpAgainstLibmodbus, UnregisteredUnitUsesTheEndpointOfUnitZero) {
    ModbusMaster master(SystemClock::Instance());
    ASSERT_TRUE(master.AddTcpEndpoint(0, kLoopback, server_.Port()));
    Bytes registers(4);
    ASSERT_EQ(master.Transact(9, 4, 3, 2, registers.data(), true), kModbusSuccess);
    EXPECT_EQ(registers, RegisterBytes(3, 2));
}

TEST(TcpConnectorIntegrationTest, SilentPeerTimesOutAndKeepsTheSocket) {
    LoopbackPeer peer(true);  // the kernel accepts; nobody ever answers
    ModbusTcpConnector tcp(ModbusTcpTimeouts{300, 300, 300});
    ASSERT_TRUE(tcp.AddTcpEndpoint(1, kLoopback, peer.port));
    const uint8_t request[] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x04, 0, 0, 0, 1};
    ASSERT_TRUE(tcp.Write(1, request, sizeof request));

    uint8_t buffer[16];
    size_t received = 99;
    auto start = steady_clock::now();
    EXPECT_FALSE(tcp.Read(1, buffer, sizeof buffer, received));
    EXPECT_GE(Since(start), milliseconds(250));
    EXPECT_LT(Since(start), milliseconds(4000));  // the shortened time-out, not the default
    EXPECT_EQ(received, 0u);
    EXPECT_TRUE(tcp.IsConnected(1));
    tcp.Flush(1);
    EXPECT_FALSE(tcp.IsConnected(1));
}

TEST(TcpConnectorIntegrationTest, MasterFlushesASilentPeerAndGivesNoValidAnswer) {
    LoopbackPeer peer(true);
    FakeClock clock;
    ModbusMaster master(clock);
    auto connector = std::make_unique<ModbusTcpConnector>(ModbusTcpTimeouts{200, 200, 200});
    ModbusTcpConnector& tcp = *connector;
    ASSERT_TRUE(tcp.AddTcpEndpoint(1, kLoopback, peer.port));
    ASSERT_TRUE(master.SetTransport(std::move(connector), true));
    uint8_t registers[2];
    EXPECT_EQ(master.Transact(1, 4, 0, 1, registers, true), kModbusNoValidAnswer);
    // The pass waited on the socket, not on the clock, and no further attempt paused.
    EXPECT_EQ(clock.SleptMilliseconds(), 0u);
    EXPECT_FALSE(tcp.IsConnected(1));
}

// A peer that sends each byte within the receive time-out of the last one must not hold the
// line for the ten passes of an attempt: the time-out bounds the whole answer.
TEST(TcpConnectorIntegrationTest, ATricklingPeerHoldsTheLineOneReceiveTimeOutAtMost) {
    TricklingPeer peer(milliseconds(150));
    ModbusMaster master(SystemClock::Instance());
    auto connector = std::make_unique<ModbusTcpConnector>(ModbusTcpTimeouts{400, 400, 400});
    ModbusTcpConnector& tcp = *connector;
    ASSERT_TRUE(tcp.AddTcpEndpoint(1, kLoopback, peer.Port()));
    ASSERT_TRUE(master.SetTransport(std::move(connector), true));
    uint8_t registers[2];
    EXPECT_EQ(master.Transact(1, 4, 0, 1, registers, true), kModbusNoValidAnswer);
    // 400 ms at 150 ms a byte: three or four bytes, never the eleven of the whole answer.
    EXPECT_LE(peer.Sent(), 5);
    EXPECT_FALSE(tcp.IsConnected(1));  // dropped, so a late byte is never taken for an answer
}

TEST(TcpConnectorIntegrationTest, InterruptingTheWaitsEndsAnExchangeAtOnce) {
    ModbusMaster master(SystemClock::Instance());
    TricklingPeer peer(milliseconds(10000), [&master] { master.InterruptWaits(); });
    ASSERT_TRUE(master.AddTcpEndpoint(1, kLoopback, peer.Port()));  // the 5 s time-outs
    uint8_t registers[2];
    const auto start = steady_clock::now();
    EXPECT_EQ(master.Transact(1, 4, 0, 1, registers, true), kModbusInterrupted);
    EXPECT_LT(Since(start), milliseconds(2500));
    // Until the waits resume, nothing goes on the line.
    EXPECT_EQ(master.Transact(1, 4, 0, 1, registers, true), kModbusInterrupted);
    master.ResumeWaits();
}

TEST(TcpConnectorIntegrationTest, RefusedConnectionFailsFast) {
    LoopbackPeer closedPort(false);  // bound, not listening: the kernel refuses
    ModbusTcpConnector tcp;          // default 5 s time-outs
    ASSERT_TRUE(tcp.AddTcpEndpoint(1, kLoopback, closedPort.port));
    const uint8_t request[] = {0x00, 0x01};
    auto start = steady_clock::now();
    EXPECT_FALSE(tcp.Write(1, request, sizeof request));
    uint8_t buffer[4];
    size_t received = 5;
    EXPECT_FALSE(tcp.Read(1, buffer, sizeof buffer, received));
    EXPECT_EQ(received, 0u);
    EXPECT_LT(Since(start), milliseconds(1000));
    EXPECT_FALSE(tcp.IsConnected(1));
}

TEST(TcpConnectorIntegrationTest, ResetPeerFailsReadAndWriteDropsWithoutSigpipe) {
    LoopbackPeer peer(true);
    ModbusTcpConnector tcp(ModbusTcpTimeouts{1000, 1000, 1000});
    ASSERT_TRUE(tcp.AddTcpEndpoint(1, kLoopback, peer.port));
    const uint8_t request[] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x04, 0, 0, 0, 1};
    ASSERT_TRUE(tcp.Write(1, request, sizeof request));
    UniqueFd accepted(::accept(peer.fd.Get(), nullptr, nullptr));
    ASSERT_TRUE(accepted.Valid());
    accepted.Reset();  // unread data: the peer resets the connection

    uint8_t buffer[16];
    size_t received = 7;
    EXPECT_FALSE(tcp.Read(1, buffer, sizeof buffer, received));  // connection reset
    EXPECT_EQ(received, 0u);
    EXPECT_TRUE(tcp.IsConnected(1));  // a read never drops the socket

    // The process would die here of SIGPIPE if sends were not MSG_NOSIGNAL.
    bool written = true;
    for (int i = 0; i < 100 && written; ++i) {
        written = tcp.Write(1, request, sizeof request);
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(tcp.IsConnected(1));
}

TEST(TcpConnectorIntegrationTest, OrderlyCloseReadsAsZeroBytes) {
    LoopbackPeer peer(true);
    ModbusTcpConnector tcp(ModbusTcpTimeouts{1000, 1000, 1000});
    ASSERT_TRUE(tcp.AddTcpEndpoint(1, kLoopback, peer.port));
    ASSERT_TRUE(tcp.Write(1, nullptr, 0));  // connects; nothing to send
    UniqueFd accepted(::accept(peer.fd.Get(), nullptr, nullptr));
    ASSERT_TRUE(accepted.Valid());
    accepted.Reset();

    uint8_t buffer[16];
    size_t received = 7;
    EXPECT_TRUE(tcp.Read(1, buffer, sizeof buffer, received));
    EXPECT_EQ(received, 0u);
}

}  // namespace
}  // namespace tavrin
