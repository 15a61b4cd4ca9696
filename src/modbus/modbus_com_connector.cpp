#include "modbus/modbus_com_connector.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <utility>

#include "platform/station_paths.h"

namespace tavrin {
namespace {

constexpr int kIntervalTimeoutMs = 2;
constexpr int kTotalTimeoutMsPerByte = 1;

struct BaudEntry {
    int rate;
    speed_t speed;
};

// Rates termios names; anything else fails Open rather than running at a wrong speed.
constexpr std::array<BaudEntry, 18> kBaudRates = {{
    {300, B300},
    {600, B600},
    {1200, B1200},
    {1800, B1800},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
    {460800, B460800},
    {500000, B500000},
    {576000, B576000},
    {921600, B921600},
    {1000000, B1000000},
    {1152000, B1152000},
}};

bool SpeedFor(int baudRate, speed_t& speed) {
    for (const BaudEntry& entry : kBaudRates) {
        if (entry.rate == baudRate) {
            speed = entry.speed;
            return true;
        }
    }
    return false;
}

// Parity code -> c_cflag bits; mark and space use the stick-parity bit.
constexpr std::array<tcflag_t, 5> kParityFlags = {0, PARENB | PARODD, PARENB,
                                                  PARENB | CMSPAR | PARODD, PARENB | CMSPAR};

// Raw 8-bit line, receiver on, modem status lines ignored, no flow control of any kind;
// other settings keep the values read.
void MakeRaw(termios& tio) {
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                     IXANY | INPCK | IGNPAR);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    // Reads are paced by waiting for input first, so read() itself never waits.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

ModbusComConnector::ModbusComConnector(std::filesystem::path stationDirectory, Clock& clock,
                                       const WaitInterrupt* interrupt)
    : stationDirectory_(std::move(stationDirectory)), clock_(clock), interrupt_(interrupt) {}

ModbusComConnector::~ModbusComConnector() {
    Close();
}

std::filesystem::path ModbusComConnector::DevicePath(int portNumber) const {
    std::filesystem::path directory =
        stationDirectory_.empty() ? StationDirectory() : stationDirectory_;
    std::filesystem::path link = directory / ("COM" + std::to_string(portNumber));
    // A dangling link still names the port the operator meant: open it and fail there.
    struct stat info;
    if (::lstat(link.c_str(), &info) == 0) {
        return link;
    }
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

bool ModbusComConnector::Open(int portNumber, int baudRate, int parity, int stopBits) {
    if (IsOpen() || portNumber < 1) {
        return false;
    }
    std::filesystem::path path = DevicePath(portNumber);
    // Non-blocking so that open() does not wait for carrier; cleared once CLOCAL is set.
    UniqueFd fd(RetryOnEintr(
        [&] { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }));
    if (!fd.Valid()) {
        return false;
    }
    // flock decides between stations (root passes TIOCEXCL); TIOCEXCL keeps other programs out.
    if (RetryOnEintr([&] { return ::flock(fd.Get(), LOCK_EX | LOCK_NB); }) != 0 ||
        ::ioctl(fd.Get(), TIOCEXCL) != 0) {
        return false;
    }
    port_ = std::move(fd);
    if (!Configure(baudRate, parity, stopBits)) {
        Close();
        return false;
    }
    return true;
}

bool SetModbusLineSettings(termios& tio, int baudRate, int parity, int stopBits) {
    speed_t speed;
    if (!SpeedFor(baudRate, speed) || parity < ModbusComConnector::kParityNone ||
        parity > ModbusComConnector::kParitySpace || stopBits < ModbusComConnector::kOneStopBit ||
        stopBits > ModbusComConnector::kTwoStopBits) {
        return false;
    }
    MakeRaw(tio);
    tio.c_cflag |= kParityFlags[parity];
    if (parity != ModbusComConnector::kParityNone) {
        tio.c_iflag |= INPCK;
    }
    if (stopBits != ModbusComConnector::kOneStopBit) {
        tio.c_cflag |= CSTOPB;
    }
    return ::cfsetispeed(&tio, speed) == 0 && ::cfsetospeed(&tio, speed) == 0;
}

bool ModbusComConnector::Configure(int baudRate, int parity, int stopBits) {
    int fd = port_.Get();
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0 || !SetModbusLineSettings(tio, baudRate, parity, stopBits) ||
        RetryOnEintr([&] { return ::tcsetattr(fd, TCSANOW, &tio); }) != 0) {
        return false;
    }
    // A pseudo-terminal has no modem lines and answers ENOTTY (or EINVAL): not an error.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
        return false;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return false;
    }
    return ::tcflush(fd, TCIOFLUSH) == 0;
}

void ModbusComConnector::Close() {
    if (port_.Valid()) {
        // The exclusive flag belongs to the tty, not to this descriptor: give it back.
        ::ioctl(port_.Get(), TIOCNXCL);
    }
    port_.Reset();
}

bool ModbusComConnector::Write(uint8_t /*unit*/, const uint8_t* bytes, size_t length) {
    if (!IsOpen()) {
        return false;
    }
    return WriteAll(port_.Get(), bytes, length);
}

bool ModbusComConnector::Read(uint8_t /*unit*/, uint8_t* buffer, size_t maxLength,
                              size_t& received) {
    received = 0;
    if (!IsOpen()) {
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(kTotalTimeoutMsPerByte * maxLength);
    while (received < maxLength) {
        int total = MillisecondsLeft(deadline);
        // The interval limit starts with the first byte, like the line's own time-outs.
        int wait = received == 0 ? total : std::min(total, kIntervalTimeoutMs);
        int ready = WaitForInput(wait);
        if (ready < 0) {
            return false;
        }
        if (ready == 0) {
            return true;
        }
        ssize_t got = RetryOnEintr(
            [&] { return ::read(port_.Get(), buffer + received, maxLength - received); });
        if (got < 0) {
            if (errno == EAGAIN) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        received += static_cast<size_t>(got);
    }
    return true;
}

InputWait ModbusComConnector::WaitReadable(uint8_t /*unit*/, uint32_t timeoutMs) {
    if (!IsOpen()) {
        return InputWait::kReadable;  // the read reports the closed port
    }
    return WaitForInput(static_cast<int>(timeoutMs)) == 0 ? InputWait::kTimedOut
                                                          : InputWait::kReadable;
}

int ModbusComConnector::WaitForInput(int timeoutMs) {
    const int wakeFd = interrupt_ != nullptr ? interrupt_->Fd() : -1;
    const int ready = clock_.WaitForInput(port_.Get(), static_cast<uint32_t>(timeoutMs), wakeFd);
    return ready > 0 ? 1 : (ready < 0 ? -1 : 0);
}

void ModbusComConnector::Flush(uint8_t /*unit*/) {
    if (IsOpen()) {
        ::tcflush(port_.Get(), TCIFLUSH);
    }
}

}  // namespace tavrin
