/*
 * Pins down the byte layout of Modbus requests, the answer length expected for each and the CRC. A
 * table row holds one request and its complete frame; the test builds the frame for TCP or RTU and
 * compares every byte. The CRC also has its own test against known values, since each RTU frame
 * ends in it.
 */
#include "modbus/modbus_request.h"

#include <gtest/gtest.h>

#include <string>

#include "modbus/modbus_crc.h"

namespace tavrin {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ModbusCrc16Test, MatchesPublishedCheckValues) {
    const std::string check = "123456789";
    EXPECT_EQ(ModbusCrc16(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x4B37);
    const Bytes request = {0x01, 0x04, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(ModbusCrc16(request.data(), request.size()), 0xCA31);  // sent as 31 CA
    // Without input the CRC stays at its starting value; a null pointer is accepted with length 0.
    EXPECT_EQ(ModbusCrc16(nullptr, 0), 0xFFFF);
}

struct FrameCase {
    const char* name;
    bool tcp;
    ModbusRequest request;
    Bytes data;
    Bytes frame;
    // A read answer grows with the count: 5 + 2 * 2 = 9 bytes over RTU, 9 + 2 * 2 = 13 over TCP.
    // Write answers have 8 and 12.
    size_t answerLength;
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class RequestFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(RequestFrameTest, BuildsFrameAndExpectedAnswerLength) {
    const FrameCase& c = GetParam();
    Bytes frame = {0xAA};  // leftovers of a previous exchange must go
    if (c.tcp) {
        BuildTcpRequest(c.request, c.data.data(), frame);
        EXPECT_EQ(ExpectedTcpAnswerLength(c.request), c.answerLength);
    } else {
        BuildRtuRequest(c.request, c.data.data(), frame);
        EXPECT_EQ(ExpectedRtuAnswerLength(c.request), c.answerLength);
    }
    EXPECT_EQ(frame, c.frame);
}

const FrameCase kFrameCases[] = {
    {"RtuRead",
     false,
     {1, 4, 0x0000, 2, 0},
     {},
     {0x01, 0x04, 0x00, 0x00, 0x00, 0x02, 0x71, 0xCB},
     9},
    {"RtuWriteSingle",
     false,
     {1, 6, 0x0010, 1, 0},
     {0x00, 0xFF},
     {0x01, 0x06, 0x00, 0x10, 0x00, 0xFF, 0xC8, 0x4F},
     8},
    {"RtuWriteMultiple",
     false,
     {1, 16, 0x000A, 2, 0},
     {0x00, 0x01, 0x00, 0x02},
     {0x01, 0x10, 0x00, 0x0A, 0x00, 0x02, 0x04, 0x00, 0x01, 0x00, 0x02, 0xA3, 0xD1},
     8},
    {"TcpRead",
     true,
     {1, 4, 0x0000, 2, 0x1234},
     {},
     {0x12, 0x34, 0x00, 0x00, 0x00, 0x06, 0x01, 0x04, 0x00, 0x00, 0x00, 0x02},
     13},
    {"TcpWriteSingle",
     true,
     {1, 6, 0x0010, 1, 0x0001},
     {0x00, 0xFF},
     {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x00, 0x10, 0x00, 0xFF},
     12},
    {"TcpWriteMultiple",
     true,
     {1, 16, 0x000A, 2, 0x0001},
     {0x00, 0x01, 0x00, 0x02},
     {0x00, 0x01, 0x00, 0x00, 0x00, 0x0B, 0x01, 0x10, 0x00, 0x0A, 0x00, 0x02, 0x04, 0x00, 0x01,
      0x00, 0x02},
     12},
};

INSTANTIATE_TEST_SUITE_P(Frames, RequestFrameTest, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The table's suite is registered as Frames/RequestFrameTest, so this plain test can use the bare
// name without a clash of fixtures.
TEST(RequestFrameTest, OnlyFunctionsFourSixAndSixteenAreSupported) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int function = 0; function < 256; ++function) {
        bool expected = function == 4 || function == 6 || function == 16;
        EXPECT_EQ(IsSupportedModbusFunction(static_cast<uint8_t>(function)), expected) << function;
    }
}

}  // namespace
}  // namespace tavrin
