#pragma once

#include <termios.h>

#include <filesystem>

#include "modbus/modbus_connector.h"
#include "platform/clock.h"
#include "platform/unique_fd.h"
#include "platform/wait_interrupt.h"

namespace tavrin {

// Modbus RTU over one serial line shared by every controller on it.
class ModbusComConnector : public IModbusConnector {
public:
    // Parity codes of Open.
    enum Parity : int { kParityNone = 0, kParityOdd, kParityEven, kParityMark, kParitySpace };
    // Stop bit codes of Open; one and a half has no termios form and becomes two.
    enum StopBits : int { kOneStopBit = 0, kOneAndHalfStopBits, kTwoStopBits };

    // stationDirectory holds the COM<n> links; empty means the station's own directory.
    // Every wait for input goes through the clock; interrupt, when given, cuts it short.
    explicit ModbusComConnector(std::filesystem::path stationDirectory = {},
                                Clock& clock = SystemClock::Instance(),
                                const WaitInterrupt* interrupt = nullptr);
    ~ModbusComConnector() override;

    // Opens port n exclusively with 8 data bits, no flow control, DTR and RTS on. Fails on an
    // open connector (which stays open), a busy or missing port, a baud rate termios does not
    // know, or a parity or stop-bit code out of range.
    bool Open(int portNumber, int baudRate, int parity, int stopBits);
    bool IsOpen() const { return port_.Valid(); }

    // COM<n> in the station directory when that file exists, otherwise /dev/ttyS<n-1>.
    std::filesystem::path DevicePath(int portNumber) const;

    void Close() override;
    bool Write(uint8_t unit, const uint8_t* bytes, size_t length) override;
    // Waits at most 1 ms per requested byte in all and 2 ms between bytes.
    bool Read(uint8_t unit, uint8_t* buffer, size_t maxLength, size_t& received) override;
    // Discards unread input only.
    void Flush(uint8_t unit) override;
    InputWait WaitReadable(uint8_t unit, uint32_t timeoutMs) override;

private:
    bool Configure(int baudRate, int parity, int stopBits);
    // Waits until the port has input or timeoutMs passed: 1 readable, 0 time-out, -1 error
    // or interrupted.
    int WaitForInput(int timeoutMs);

    std::filesystem::path stationDirectory_;
    Clock& clock_;
    const WaitInterrupt* interrupt_;
    UniqueFd port_;
};

// Turns the line settings read from a port into the station's: raw 8-bit bytes, the parity
// and stop bits by code, parity checking exactly when there is parity, no flow control,
// modem status lines ignored. False for an unknown rate or code (tio is then unusable).
bool SetModbusLineSettings(termios& tio, int baudRate, int parity, int stopBits);

}  // namespace tavrin
