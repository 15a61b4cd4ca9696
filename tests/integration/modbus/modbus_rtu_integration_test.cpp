/*
 * Drives the serial Modbus code over a pseudo-terminal in place of a real port. PtyLine makes the
 * pair and links its line side as COM7 in a temporary station directory, where the connector under
 * test finds it. RtuAgainstLibmodbus puts the libmodbus server on the controlling side for whole
 * master exchanges. The plain PtyLine tests play the far end themselves through the controlling
 * descriptor and check opening, reading, flushing and line settings.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>

#include "integration/modbus/libmodbus_test_server.h"
#include "modbus/modbus_com_connector.h"
#include "modbus/modbus_master.h"
#include "platform/unique_fd.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::LibmodbusTestServer;
using Bytes = std::vector<uint8_t>;

constexpr int kPort = 7;
constexpr uint8_t kUnit = 5;

// A pseudo-terminal pair with COM7 in a temporary station directory linked to its line
// side. The test keeps the line side open too, so the pair lives as long as the fixture.
class PtyLine : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "/station-XXXXXX";
        // mkdtemp replaces the X's in place, so station_ can be taken from pattern only
        // afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        station_ = pattern;
        int controlling = -1;
        int line = -1;
        char name[128] = {};
        // Raw from the start: a terminal's default mode would echo bytes and hold input back until
        // a newline.
        termios raw{};
        ::cfmakeraw(&raw);
        ASSERT_EQ(::openpty(&controlling, &line, name, &raw, nullptr), 0);
        controlling_.Reset(controlling);
        line_.Reset(line);
        fs::create_symlink(name, station_ / ("COM" + std::to_string(kPort)));
    }
    void TearDown() override { fs::remove_all(station_); }

    // Waits until the line side has input, without taking it.
    bool LineHasInput() {
        // Gives 1 when input is there and 0 after two seconds without any, which reads as false.
        pollfd entry{line_.Get(), POLLIN, 0};
        return ::poll(&entry, 1, 2000) == 1;
    }

    // Settings belong to the terminal, not to a descriptor, so this sees what a connector set
    // through its own.
    termios LineSettings() {
        termios tio{};
        EXPECT_EQ(::tcgetattr(line_.Get(), &tio), 0);
        return tio;
    }

    fs::path station_;
    UniqueFd controlling_;
    UniqueFd line_;
};

class RtuAgainstLibmodbus : public PtyLine {
protected:
    void SetUp() override {
        PtyLine::SetUp();
        // The low byte carries the index: register 199 holds 0xA0C7, so the high byte is 0xA0
        // throughout.
        for (int i = 0; i < LibmodbusTestServer::kRegisters; ++i) {
            server_.SetInputRegister(i, static_cast<uint16_t>(0xA000 + i));
        }
        ASSERT_TRUE(server_.StartRtu(controlling_.Get(), kUnit));
    }
    void TearDown() override {
        // The server thread works on the descriptor controlling_ owns, so it ends before the rest
        // is taken down.
        server_.Stop();
        PtyLine::TearDown();
    }

    LibmodbusTestServer server_;
};

TEST_F(RtuAgainstLibmodbus, ReadsAndWritesRegistersThroughComLink) {
    ModbusMaster master(SystemClock::Instance(), station_);
    ASSERT_TRUE(master.OpenSerial(kPort, 19200, 0, 0));

    Bytes registers(2 * 120);
    ASSERT_EQ(master.Transact(kUnit, 4, 40, 120, registers.data(), true), kModbusSuccess);
    // Register 40 + i comes back high byte first: i = 0 gives A0 28, i = 119 gives A0 9F, so the
    // index still fits one byte.
    for (int i = 0; i < 120; ++i) {
        EXPECT_EQ(registers[2 * i], 0xA0);
        EXPECT_EQ(registers[2 * i + 1], 40 + i);
    }

    Bytes written = {0x12, 0x34, 0x56, 0x78};
    ASSERT_EQ(master.Transact(kUnit, 16, 7, 2, written.data(), true), kModbusSuccess);
    EXPECT_EQ(server_.HoldingRegister(7), 0x1234);
    EXPECT_EQ(server_.HoldingRegister(8), 0x5678);

    ASSERT_EQ(master.Transact(kUnit, 6, 9, 0x0BAD, true), kModbusSuccess);
    EXPECT_EQ(server_.HoldingRegister(9), 0x0BAD);

    // The table ends at register 199, so 300 draws the illegal address exception from libmodbus.
    Bytes beyond(2);
    EXPECT_EQ(master.Transact(kUnit, 4, 300, 1, beyond.data(), true), kModbusIllegalDataAddress);
}

// Real read time-outs on a silent line: ten passes, then one flush and pause.
TEST_F(RtuAgainstLibmodbus, OtherUnitOnTheLineStaysSilent) {
    ModbusMaster master(SystemClock::Instance(), station_);
    ASSERT_TRUE(master.OpenSerial(kPort, 19200, 0, 0));
    Bytes registers(2);
    // The server is slave 5 and libmodbus leaves a request for unit 6 unanswered.
    EXPECT_EQ(master.Transact(kUnit + 1, 4, 0, 1, registers.data(), false), kModbusNoValidAnswer);
}

TEST_F(PtyLine, SecondOpenOfTheSamePortFails) {
    ModbusComConnector first(station_);
    ModbusComConnector second(station_);
    ASSERT_TRUE(first.Open(kPort, 9600, 0, 0));
    EXPECT_FALSE(second.Open(kPort, 9600, 0, 0));
    EXPECT_FALSE(first.Open(kPort, 9600, 0, 0));  // already open: refused, stays open
    EXPECT_TRUE(first.IsOpen());
    // Closing gives the port up; the second connector, refused above, can now have it.
    first.Close();
    EXPECT_TRUE(second.Open(kPort, 9600, 0, 0));
}

TEST_F(PtyLine, WritesReachTheLineAndReadsCollectWhatArrived) {
    ModbusComConnector port(station_);
    ASSERT_TRUE(port.Open(kPort, 9600, 0, 0));
    const uint8_t frame[] = {0x01, 0x04, 0x00, 0x00, 0x00, 0x01, 0x31, 0xCA};
    ASSERT_TRUE(port.Write(1, frame, sizeof frame));
    uint8_t echo[sizeof frame] = {};
    ASSERT_EQ(::read(controlling_.Get(), echo, sizeof echo), static_cast<ssize_t>(sizeof echo));
    EXPECT_EQ(Bytes(echo, echo + sizeof echo), Bytes(frame, frame + sizeof frame));

    const uint8_t answer[] = {0x01, 0x04, 0x02, 0x01, 0x02};
    ASSERT_EQ(::write(controlling_.Get(), answer, sizeof answer),
              static_cast<ssize_t>(sizeof answer));
    // Bytes written on one side may take a moment to reach the other; reading too early could find
    // nothing.
    ASSERT_TRUE(LineHasInput());
    uint8_t buffer[16] = {};
    size_t received = 0;
    ASSERT_TRUE(port.Read(1, buffer, sizeof buffer, received));  // fewer than asked: time-out
    EXPECT_EQ(Bytes(buffer, buffer + received), Bytes(answer, answer + sizeof answer));

    EXPECT_TRUE(port.Read(1, buffer, sizeof buffer, received));  // silence is no failure
    EXPECT_EQ(received, 0u);
}

TEST_F(PtyLine, FlushDiscardsUnreadInput) {
    ModbusComConnector port(station_);
    ASSERT_TRUE(port.Open(kPort, 9600, 0, 0));
    const uint8_t late[] = {0x01, 0x84, 0x02};
    ASSERT_EQ(::write(controlling_.Get(), late, sizeof late), static_cast<ssize_t>(sizeof late));
    // Without this wait the flush could run before the bytes arrive, and the read below would then
    // find them.
    ASSERT_TRUE(LineHasInput());
    port.Flush(1);
    uint8_t buffer[8];
    // Starts at a value the read cannot leave in place unnoticed: only a Read that sets it gives
    // 0.
    size_t received = 9;
    EXPECT_TRUE(port.Read(1, buffer, sizeof buffer, received));
    EXPECT_EQ(received, 0u);
}

// A pseudo-terminal keeps what Open set, except PARENB, which it always clears.
TEST_F(PtyLine, OpenPutsTheLineIntoRawModeWithItsSettings) {
    ModbusComConnector port(station_);
    ASSERT_TRUE(port.Open(kPort, 38400, ModbusComConnector::kParityMark,
                          ModbusComConnector::kOneAndHalfStopBits));
    termios tio = LineSettings();
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // Mark parity is PARODD together with CMSPAR; PARENB is left out of the comparison.
    EXPECT_EQ(tio.c_cflag & (PARODD | CMSPAR), static_cast<tcflag_t>(PARODD | CMSPAR));
    EXPECT_NE(tio.c_iflag & INPCK, 0u);
    // termios has no setting for one and a half stop bits, so CSTOPB is what the request comes out
    // as.
    EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B38400));
}

TEST_F(PtyLine, UnknownRateOrCodesFailAndLeaveThePortFree) {
    ModbusComConnector port(station_);
    // Each call has one bad argument, the rate, then the parity code, then the stop bit code, so
    // each check is met by itself.
    EXPECT_FALSE(port.Open(kPort, 12345, 0, 0));
    EXPECT_FALSE(port.Open(kPort, 9600, 5, 0));
    EXPECT_FALSE(port.Open(kPort, 9600, 0, 3));
    EXPECT_FALSE(port.IsOpen());
    ModbusComConnector other(station_);
    EXPECT_TRUE(other.Open(kPort, 9600, 0, 0));  // nothing was left locked
}

}  // namespace
}  // namespace tavrin
