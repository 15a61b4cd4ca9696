#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "modbus/modbus_answer.h"
#include "modbus/modbus_connector.h"
#include "modbus/modbus_result.h"
#include "platform/clock.h"
#include "platform/wait_interrupt.h"

namespace tavrin {

class ModbusTcpConnector;

// Turns one register request into one validated answer over the serial or the TCP transport:
// builds the RTU or TCP frame, sends it, collects the answer in passes, retries, and reduces
// everything to a ModbusResult. Callers serialise all calls.
class ModbusMaster {
public:
    // stationDirectory: where OpenSerial looks for COM<n> links; empty = the station's own.
    explicit ModbusMaster(Clock& clock, std::filesystem::path stationDirectory = {});
    virtual ~ModbusMaster();
    ModbusMaster(const ModbusMaster&) = delete;
    ModbusMaster& operator=(const ModbusMaster&) = delete;

    // Fails when a transport exists or the port cannot be opened.
    bool OpenSerial(int port, int rate, int parity, int stopBits);
    // Fails on a serial transport or a unit already registered; connects on first use.
    bool AddTcpEndpoint(uint8_t unit, uint32_t ip, uint16_t port);
    // Hands the master a ready transport (a simulator's, a test's); fails when one exists.
    bool SetTransport(std::unique_ptr<IModbusConnector> transport, bool tcpMode);
    void CloseTransport();
    // Drops unread input (serial) or the connection (TCP) of a unit; nothing without a transport.
    void FlushTransport(uint8_t unit);

    // From any thread: every wait of the exchange under way ends at once, and every exchange
    // gives kModbusInterrupted without touching the line until ResumeWaits.
    void InterruptWaits() { interrupt_.Set(); }
    void ResumeWaits() { interrupt_.Clear(); }

    bool HasTransport() const { return transport_ != nullptr; }
    bool IsTcpMode() const { return tcpMode_; }
    int GetReadAttempts() const { return ReadAttempts; }
    uint16_t GetTransactionId() const { return TransactionId; }

    // function 4: data receives 2 x count bytes (registers high byte first); function 6: data
    // holds the value (2 bytes, high first), count is unused; function 16: data holds the
    // 2 x count bytes to send. retry: up to 5 attempts instead of 1. A function other than
    // 4, 6, 16, or missing data to send, gives 1 with nothing sent. While waits are
    // interrupted, kModbusInterrupted.
    ModbusResult Transact(uint8_t unit, uint8_t function, uint16_t address, uint16_t count,
                          uint8_t* data, bool retry);
    // Function 6 with the value as a number; any other function gives 1 (0x80 without transport).
    ModbusResult Transact(uint8_t unit, uint8_t function, uint16_t address, uint16_t value,
                          bool retry);

protected:
    int ReadAttempts = 10;
    uint16_t TransactionId = 0;

private:
    enum class PassOutcome { kResult, kNextAttempt };

    // Runs the read passes of one attempt; on kResult, result holds what Transact returns.
    PassOutcome CollectAnswer(const ModbusRequest& request, std::span<uint8_t> output,
                              ModbusResult& result);
    void WaitForInput(uint8_t unit);
    bool ReadMissing(uint8_t unit, size_t expected);
    ModbusAnswerVerdict Validate(const ModbusRequest& request, std::span<uint8_t> output) const;
    ModbusResult TransportFailure(uint8_t unit);
    ModbusResult RunAttempts(const ModbusRequest& request, std::span<uint8_t> output, int attempts);

    Clock& clock_;
    WaitInterrupt interrupt_;
    std::filesystem::path stationDirectory_;
    bool tcpMode_ = false;
    std::unique_ptr<IModbusConnector> transport_;
    ModbusTcpConnector* tcpTransport_ = nullptr;  // transport_ when the master made it for TCP
    std::vector<uint8_t> request_;
    std::vector<uint8_t> response_;
};

}  // namespace tavrin
