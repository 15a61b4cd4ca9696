/*
 * Exercises the serial and TCP connectors without a device or server at the other end. The serial
 * tests check how a port number becomes a device path and that a failed open leaves the connector
 * closed. The line settings are applied to a termios structure in memory, so they need no port.
 * The TCP tests check how units map to endpoints and what happens to a unit that has none.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "modbus/modbus_com_connector.h"
#include "modbus/modbus_tcp_connector.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// A fresh station directory per test, for COM<n> links.
class ComConnectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "/com-links-XXXXXX";
        // mkdtemp writes the final name over the X characters, so it needs the string's own
        // buffer, and pattern is a real path only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // remove_all deletes a link itself and not its target, so /dev/null stays.
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

// Port numbers count from 1 and ttyS devices from 0, so without a link port 4 is ttyS3.
TEST_F(ComConnectorTest, ComLinkInStationDirectoryWinsOverTtyS) {
    fs::create_symlink("/dev/null", dir_ / "COM3");
    ModbusComConnector connector(dir_);
    EXPECT_EQ(connector.DevicePath(3), dir_ / "COM3");
    EXPECT_EQ(connector.DevicePath(4), fs::path("/dev/ttyS3"));
    EXPECT_EQ(connector.DevicePath(1), fs::path("/dev/ttyS0"));
}

// An existence check that follows the link would find nothing and fall back to ttyS4, another
// port. The link alone has to decide.
TEST_F(ComConnectorTest, DanglingLinkStillNamesThePortAndFailsToOpen) {
    fs::create_symlink(dir_ / "unplugged", dir_ / "COM5");
    ModbusComConnector connector(dir_);
    EXPECT_EQ(connector.DevicePath(5), dir_ / "COM5");
    EXPECT_FALSE(connector.Open(5, 9600, 0, 0));
    EXPECT_FALSE(connector.IsOpen());
}

// A plain file can be opened, so the refusal has to come from its not being a terminal.
TEST_F(ComConnectorTest, FileThatIsNoTerminalFailsToOpen) {
    std::ofstream(dir_ / "COM6") << "not a port";
    ModbusComConnector connector(dir_);
    EXPECT_FALSE(connector.Open(6, 9600, 0, 0));
    EXPECT_FALSE(connector.IsOpen());
}

TEST_F(ComConnectorTest, ClosedConnectorRefusesIo) {
    ModbusComConnector connector(dir_);
    EXPECT_FALSE(connector.Open(0, 9600, 0, 0));
    uint8_t byte = 0x55;
    // Starts nonzero to show that a failed Read still sets it to 0.
    size_t received = 7;
    EXPECT_FALSE(connector.Write(1, &byte, 1));
    EXPECT_FALSE(connector.Read(1, &byte, 1, received));
    EXPECT_EQ(received, 0u);
    connector.Flush(1);
    connector.Close();
}

struct LineCase {
    int baudRate;
    // Code 0 is no parity, 1 odd, 2 even, 3 mark, 4 space; CMSPAR turns odd into mark and even
    // into space.
    int parity;
    // A code, not a number of bits: 0 gives one stop bit, 1 and 2 both set CSTOPB.
    int stopBits;
    speed_t speed;
    tcflag_t parityFlags;  // of PARENB | PARODD | CMSPAR
    bool twoStopBits;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.baudRate << " baud, parity " << c.parity << ", stop bits " << c.stopBits;
}

class LineSettingsTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineSettingsTest, Raw8BitsParityAndStopBitsWithoutFlowControl) {
    const LineCase& c = GetParam();
    termios tio{};
    // What a port may come with: cooked, flow control on, 7 bits, odd parity, two stop bits.
    tio.c_iflag = ICRNL | IXON | IXOFF | ISTRIP | INPCK;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    tio.c_cflag = CS7 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
    ASSERT_TRUE(SetModbusLineSettings(tio, c.baudRate, c.parity, c.stopBits));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parityFlags);
    EXPECT_EQ((tio.c_iflag & INPCK) != 0, c.parity != 0);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStopBits);
    EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(tio.c_cflag & HUPCL, static_cast<tcflag_t>(HUPCL));  // other settings kept
    // Frames are binary, so each of these would damage data: ICRNL turns 0x0D into 0x0A, IXON
    // swallows 0x11 and 0x13, ISTRIP cuts the eighth bit.
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    // With OPOST and ONLCR left on, a data byte 0x0A would go out as 0x0D 0x0A.
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(::cfgetispeed(&tio), c.speed);
    EXPECT_EQ(::cfgetospeed(&tio), c.speed);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineSettingsTest,
                         ::testing::Values(LineCase{9600, 0, 0, B9600, 0, false},
                                           LineCase{19200, 1, 0, B19200, PARENB | PARODD, false},
                                           LineCase{38400, 2, 2, B38400, PARENB, true},
                                           LineCase{115200, 3, 0, B115200, PARENB | PARODD | CMSPAR,
                                                    false},
                                           LineCase{57600, 4, 1, B57600, PARENB | CMSPAR, true}));

TEST(LineSettingsTest, UnknownRateOrCodeIsRefused) {
    termios tio{};
    EXPECT_FALSE(SetModbusLineSettings(tio, 12345, 0, 0));
    // Rate 0 is refused although termios knows B0, which hangs up the line.
    EXPECT_FALSE(SetModbusLineSettings(tio, 0, 0, 0));
    EXPECT_FALSE(SetModbusLineSettings(tio, 9600, 5, 0));
    EXPECT_FALSE(SetModbusLineSettings(tio, 9600, -1, 0));
    EXPECT_FALSE(SetModbusLineSettings(tio, 9600, 0, 3));
}

// An endpoint is an address and port together: units 1 and 2 share one, while a new port and a new
// address each add another, making 3.
TEST(TcpConnectorTest, UnitsOnTheSameEndpointShareIt) {
    ModbusTcpConnector connector;
    EXPECT_TRUE(connector.AddTcpEndpoint(1, 0x0A000001, 502));
    EXPECT_TRUE(connector.AddTcpEndpoint(2, 0x0A000001, 502));
    EXPECT_EQ(connector.EndpointCount(), 1u);
    EXPECT_TRUE(connector.AddTcpEndpoint(3, 0x0A000001, 503));
    EXPECT_TRUE(connector.AddTcpEndpoint(4, 0x0A000002, 502));
    EXPECT_EQ(connector.EndpointCount(), 3u);
}

TEST(TcpConnectorTest, SecondEndpointForAUnitIsRefusedAndChangesNothing) {
    ModbusTcpConnector connector;
    EXPECT_TRUE(connector.AddTcpEndpoint(7, 0x0A000001, 502));
    EXPECT_FALSE(connector.AddTcpEndpoint(7, 0x0A000009, 600));
    EXPECT_EQ(connector.EndpointCount(), 1u);
}

TEST(TcpConnectorTest, UnknownUnitWithoutUnitZeroHasNoEndpoint) {
    ModbusTcpConnector connector;
    connector.AddTcpEndpoint(1, 0x7F000001, 1);
    uint8_t buffer[4] = {1, 2, 3, 4};
    size_t received = 9;
    EXPECT_FALSE(connector.Write(2, buffer, sizeof buffer));
    EXPECT_FALSE(connector.Read(2, buffer, sizeof buffer, received));
    EXPECT_EQ(received, 0u);
    EXPECT_FALSE(connector.IsConnected(2));
    connector.Flush(2);
}

TEST(TcpConnectorTest, CloseForgetsEveryUnit) {
    ModbusTcpConnector connector;
    connector.AddTcpEndpoint(1, 0x7F000001, 502);
    // Close drops the unit mapping as well, so units have to be added again before the connector
    // can reach them.
    connector.Close();
    EXPECT_EQ(connector.EndpointCount(), 0u);
    EXPECT_TRUE(connector.AddTcpEndpoint(1, 0x7F000001, 502));  // the old mapping is gone
}

}  // namespace
}  // namespace tavrin
