/*
 * Checks the byte level of the simulated Modbus link without a plant: the CRC, the parsing of RTU
 * and TCP requests, the building of answers and their splitting into pieces. The parsers separate
 * a frame that is still arriving from one that is broken, since the first calls for more bytes and
 * the second cannot be completed. Expected frames are written out as bytes, so byte order is
 * checked as well as content.
 */
#include "sim_modbus_frame.h"

#include <gtest/gtest.h>

#include "sim_answer_framing.h"

namespace tavrin {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(SimModbusFrame, CrcMatchesTheModbusReferenceValue) {
    // Read input register 0, count 1, unit 1: the well-known frame 01 04 00 00 00 01 31 CA.
    Bytes frame = {0x01, 0x04, 0x00, 0x00, 0x00, 0x01};
    // The CRC travels low byte first, so the bytes 31 CA on the wire are the value 0xCA31.
    EXPECT_EQ(SimCrc16(frame.data(), frame.size()), 0xCA31);
}

// A received byte sequence and the verdict on it. frameLength counts only for complete frames and
// is 0 elsewhere.
struct RtuCase {
    const char* name;
    Bytes bytes;
    SimFrameStatus status;
    size_t frameLength;
};

class SimRtuParse : public testing::TestWithParam<RtuCase> {};

TEST_P(SimRtuParse, RecognisesFrames) {
    SimRequestFrame frame;
    const RtuCase& c = GetParam();
    EXPECT_EQ(SimParseRtuRequest(c.bytes.data(), c.bytes.size(), frame), c.status);
    if (c.status == SimFrameStatus::kComplete) {
        EXPECT_EQ(frame.frameLength, c.frameLength);
        EXPECT_EQ(frame.unit, c.bytes[0]);
        // The PDU is the frame without the unit byte and the two CRC bytes.
        EXPECT_EQ(frame.pdu.size(), c.frameLength - 3);
    }
}

// Bytes after a complete frame do not count towards its length, so nine bytes still give a frame
// of 8. The write announces 2 data bytes and thus needs 7 + 2 + 2 = 11 bytes, which makes 8
// incomplete and not invalid.
INSTANTIATE_TEST_SUITE_P(
    Table, SimRtuParse,
    testing::Values(
        RtuCase{
            "read", {0x01, 0x04, 0x00, 0x00, 0x00, 0x01, 0x31, 0xCA}, SimFrameStatus::kComplete, 8},
        RtuCase{"readFollowedByMore",
                {0x01, 0x04, 0x00, 0x00, 0x00, 0x01, 0x31, 0xCA, 0x01},
                SimFrameStatus::kComplete,
                8},
        RtuCase{"shortRead", {0x01, 0x04, 0x00, 0x00, 0x00}, SimFrameStatus::kIncomplete, 0},
        RtuCase{"badCrc",
                {0x01, 0x04, 0x00, 0x00, 0x00, 0x01, 0x31, 0xCB},
                SimFrameStatus::kInvalid,
                0},
        RtuCase{"writeNeedsItsData",
                {0x01, 0x10, 0x32, 0x00, 0x00, 0x01, 0x02, 0x01},
                SimFrameStatus::kIncomplete,
                0},
        RtuCase{"oneByte", {0x01}, SimFrameStatus::kIncomplete, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimModbusFrame, WriteFrameLengthFollowsTheRegisterCount) {
    Bytes frame = {0x02, 0x10, 0x32, 0x00, 0x00, 0x01, 0x02, 0x01, 0x00};
    uint16_t crc = SimCrc16(frame.data(), frame.size());
    // Low byte first, as the parser expects it.
    frame.push_back(crc & 0xFF);
    frame.push_back(crc >> 8);
    SimRequestFrame parsed;
    ASSERT_EQ(SimParseRtuRequest(frame.data(), frame.size(), parsed), SimFrameStatus::kComplete);
    EXPECT_EQ(parsed.frameLength, 11u);
    EXPECT_EQ(parsed.pdu, Bytes({0x10, 0x32, 0x00, 0x00, 0x01, 0x02, 0x01, 0x00}));
}

// The length field says 6, for the unit and five PDU bytes, and six header bytes precede them: 12
// in all, so 11 are not enough.
TEST(SimModbusFrame, TcpRequestNeedsTheWholeMbapLength) {
    Bytes frame = {0x12, 0x34, 0x00, 0x00, 0x00, 0x06, 0x07, 0x04, 0x31, 0x10, 0x00, 0x02};
    SimRequestFrame parsed;
    EXPECT_EQ(SimParseTcpRequest(frame.data(), frame.size() - 1, parsed),
              SimFrameStatus::kIncomplete);
    ASSERT_EQ(SimParseTcpRequest(frame.data(), frame.size(), parsed), SimFrameStatus::kComplete);
    EXPECT_EQ(parsed.transactionId, 0x1234);
    EXPECT_EQ(parsed.unit, 7);
    EXPECT_EQ(parsed.pdu, Bytes({0x04, 0x31, 0x10, 0x00, 0x02}));
    frame[2] = 1;  // protocol id must be 0
    EXPECT_EQ(SimParseTcpRequest(frame.data(), frame.size(), parsed), SimFrameStatus::kInvalid);
}

TEST(SimModbusFrame, AnswersCarryHeaderAndCrc) {
    Bytes rtu = SimBuildRtuAnswer(1, {0x04, 0x02, 0x12, 0x34}, false);
    ASSERT_EQ(rtu.size(), 7u);
    // The last argument false gives a matching CRC, and true, used below, a CRC that must not
    // match.
    EXPECT_EQ(SimCrc16(rtu.data(), 5), rtu[5] | (rtu[6] << 8));
    Bytes bad = SimBuildRtuAnswer(1, {0x04, 0x02, 0x12, 0x34}, true);
    EXPECT_NE(SimCrc16(bad.data(), 5), bad[5] | (bad[6] << 8));
    // The length 3 covers the unit and the two PDU bytes. Header numbers go high byte first,
    // unlike the CRC.
    Bytes tcp = SimBuildTcpAnswer(0xABCD, 9, {0x84, 0x02});
    EXPECT_EQ(tcp, Bytes({0xAB, 0xCD, 0x00, 0x00, 0x00, 0x03, 0x09, 0x84, 0x02}));
}

// Over TCP the answer is function 4 with its high bit set (0x84) and code 0x0B, unless the caller
// passes another code. Over RTU nobody answers for an absent unit, so there are no pieces even
// when a code is given.
TEST(SimModbusFrame, AUnitWithoutAControllerGetsTheGatewaysException) {
    SimRequestFrame request{5, 7, {0x04, 0x31, 0x10, 0x00, 0x02}, 12};
    SimAnswer absent;
    absent.unknownUnit = true;
    using Pieces = std::vector<Bytes>;
    EXPECT_EQ(SimFrameAnswer(SimFraming::kTcp, request, absent),
              Pieces({{0, 7, 0, 0, 0, 3, 5, 0x84, 0x0B}}));
    EXPECT_EQ(SimFrameAnswer(SimFraming::kTcp, request, absent, 0x0A),
              Pieces({{0, 7, 0, 0, 0, 3, 5, 0x84, 0x0A}}));
    EXPECT_TRUE(SimFrameAnswer(SimFraming::kRtu, request, absent, 0x0A).empty());
}

TEST(SimModbusFrame, SplitKeepsEveryByteInOrder) {
    Bytes bytes = {1, 2, 3, 4, 5, 6, 7};
    // 20 asks for more pieces than there are bytes. The split then stops at 7, because an empty
    // piece is not allowed.
    for (int pieces : {1, 2, 3, 7, 20}) {
        auto parts = SimSplitBytes(bytes, pieces);
        EXPECT_EQ(parts.size(), static_cast<size_t>(std::min(pieces, 7)));
        Bytes joined;
        for (const auto& part : parts) {
            EXPECT_FALSE(part.empty());
            joined.insert(joined.end(), part.begin(), part.end());
        }
        EXPECT_EQ(joined, bytes);
    }
}

}  // namespace
}  // namespace tavrin
