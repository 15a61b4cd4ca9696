/*
 * Runs the Modbus master against a scripted transport and checks what it sends, what it returns
 * and how much time it spends. A test queues answers on the connector and hands it to the master;
 * from then on it sees the exchange through a shared log, while a fake clock adds up the waiting.
 * Two tables drive the exchanges, one with a transport that cannot tell when input is there, one
 * with a transport that can. The remaining tests cover the transaction counter, refused calls and
 * the life of the transport: one at a time, closed once, replaceable after closing.
 */
#include "modbus/modbus_master.h"

#include <gtest/gtest.h>

#include <string>

#include "core/modbus/scripted_connector.h"

namespace tavrin {
namespace {

using testing::Bytes;
using testing::ReadFailure;
using testing::ScriptedConnector;
using testing::ScriptedRead;
using testing::ScriptLog;

using Answer = std::vector<ScriptedRead>;

// RTU: read two registers from 0 of unit 1, and its good answer (registers 0x0001, 0x0203).
const Bytes kRtuRead = {0x01, 0x04, 0x00, 0x00, 0x00, 0x02, 0x71, 0xCB};
const Bytes kRtuReadAnswer = {0x01, 0x04, 0x04, 0x00, 0x01, 0x02, 0x03, 0xEB, 0x25};
// Differs from the good answer only in the last CRC byte, 0x26 for 0x25, so length, unit and
// function all fit and only the checksum can reject it.
const Bytes kRtuReadBadCrc = {0x01, 0x04, 0x04, 0x00, 0x01, 0x02, 0x03, 0xEB, 0x26};
const Bytes kRegisters = {0x00, 0x01, 0x02, 0x03};
// TCP: the same read as the first transaction of the master.
const Bytes kTcpRead = {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x04, 0x00, 0x00, 0x00, 0x02};
// The length field counts what follows it: unit, function, byte count and four data bytes make 7.
// The transaction id is 1 because a new master stands at 0 and counts up before it sends.
const Bytes kTcpReadAnswer = {0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x01,
                              0x04, 0x04, 0x00, 0x01, 0x02, 0x03};

// The expected sleep follows from the script: each pass sleeps 50 ms before it reads, and a failed
// attempt that ends in the pause adds 500 ms. A bad answer followed by a good one takes 50 + 500 +
// 50 = 600 ms.
struct TransactCase {
    const char* name;
    bool tcp;
    uint8_t function;
    uint16_t address;
    uint16_t count;
    // One function 6 row sends 0x00FF and accepts an echo carrying 0x0005, so success does not
    // prove that the unit repeated the value.
    Bytes data;  // value of function 6, registers of function 16
    bool retry;
    // Each ScriptedRead is handed out by its own Read, so an answer in three pieces takes three
    // passes. An empty list makes the unit silent.
    std::vector<Answer> answers;  // one per Write, in order
    bool failWrites;
    // Expected: result, the frame every Write carried, and what happened on the way.
    ModbusResult result;
    Bytes request;
    size_t writes;
    size_t flushes;  // after failed attempts; RTU also drops unread input before each Write
    uint64_t sleptMs;
    Bytes output;  // function 4: the registers delivered (untouched buffer when empty)
};

// googletest finds PrintTo through the namespace of its argument; without it a failure would show
// the row as raw bytes.
void PrintTo(const TransactCase& c, std::ostream* os) {
    *os << c.name;
}

class TransactTest : public ::testing::TestWithParam<TransactCase> {};

TEST_P(TransactTest, RunsTheExchange) {
    const TransactCase& c = GetParam();
    FakeClock clock;
    auto log = std::make_shared<ScriptLog>();
    auto connector = std::make_unique<ScriptedConnector>(log);
    // Queue everything before the connector moves into the master; afterwards this pointer is null
    // and only the log is left to look at.
    for (const Answer& answer : c.answers) {
        connector->QueueAnswer(answer);
    }
    if (c.failWrites) {
        connector->FailWrites();
    }
    ModbusMaster master(clock);
    ASSERT_TRUE(master.SetTransport(std::move(connector), c.tcp));

    // A read gets two bytes per register, filled with 0xEE, so that a failed exchange which
    // touches the buffer is noticed. Other functions send the row's data.
    Bytes buffer = c.function == 4 ? Bytes(2u * c.count, 0xEE) : c.data;
    ModbusResult result =
        master.Transact(1, c.function, c.address, c.count, buffer.data(), c.retry);

    EXPECT_EQ(result, c.result);
    ASSERT_EQ(log->writes.size(), c.writes);
    for (const Bytes& frame : log->writes) {
        EXPECT_EQ(frame, c.request);  // retries resend the very same frame
    }
    // Flush logs the unit, so the expected list is a run of ones. RTU adds one flush per write: a
    // single retry gives 1 + 2 = 3 entries, over TCP only 1.
    EXPECT_EQ(log->flushes, std::vector<uint8_t>(c.flushes + (c.tcp ? 0 : c.writes), 1));
    EXPECT_EQ(clock.SleptMilliseconds(), c.sleptMs);
    if (c.function == 4) {
        EXPECT_EQ(buffer, c.output.empty() ? Bytes(2u * c.count, 0xEE) : c.output);
    }
}

// The rows separate what is resent from what is final. A bad CRC, an answer of another unit, an
// old TCP transaction id and exception 0x0B cost a flush, a pause and a new attempt, up to five
// when retry is set. Exceptions 2 and 3 come back at once. A failed read or write call ends the
// exchange without a resend, even with a good answer queued: RTU reports a serial failure, TCP no
// valid answer. The pause also follows the last attempt, hence 5 * 550 ms for five bad answers.
const TransactCase kTransactCases[] = {
    {"RtuAnswerInPiecesIsAssembled",
     false,
     4,
     0,
     2,
     {},
     true,
     {{{{0x01, 0x04}}, {{0x04, 0x00, 0x01}}, {{0x02, 0x03, 0xEB, 0x25}}}},
     false,
     kModbusSuccess,
     kRtuRead,
     1,
     0,
     150,
     kRegisters},
    {"RtuBadCrcIsFlushedPausedAndResent",
     false,
     4,
     0,
     2,
     {},
     true,
     {{{kRtuReadBadCrc}}, {{kRtuReadAnswer}}},
     false,
     kModbusSuccess,
     kRtuRead,
     2,
     1,
     600,
     kRegisters},
    {"RtuFiveBadAnswersGiveNoValidAnswer",
     false,
     4,
     0,
     2,
     {},
     true,
     {{{kRtuReadBadCrc}},
      {{kRtuReadBadCrc}},
      {{kRtuReadBadCrc}},
      {{kRtuReadBadCrc}},
      {{kRtuReadBadCrc}},
      {{kRtuReadAnswer}}},
     false,
     kModbusNoValidAnswer,
     kRtuRead,
     5,
     5,
     5 * 550,
     {}},
    {"RtuBadAnswerWithoutRetryIsOneAttempt",
     false,
     4,
     0,
     2,
     {},
     false,
     {{{kRtuReadBadCrc}}, {{kRtuReadAnswer}}},
     false,
     kModbusNoValidAnswer,
     kRtuRead,
     1,
     1,
     550,
     {}},
    {"RtuSilentUnitCostsTenPassesAndThePause",
     false,
     4,
     0,
     2,
     {},
     false,
     {},
     false,
     kModbusNoValidAnswer,
     kRtuRead,
     1,
     1,
     10 * 50 + 500,
     {}},
    {"RtuExceptionTwoReturnedAtOnce",
     false,
     4,
     0,
     2,
     {},
     true,
     {{{{0x01, 0x84, 0x02, 0xC2, 0xC1}}}, {{kRtuReadAnswer}}},
     false,
     kModbusIllegalDataAddress,
     kRtuRead,
     1,
     0,
     50,
     {}},
    {"RtuGatewayTargetFailedIsRetried",
     false,
     4,
     0,
     2,
     {},
     true,
     {{{{0x01, 0x84, 0x0B, 0x02, 0xC7}}}, {{kRtuReadAnswer}}},
     false,
     kModbusSuccess,
     kRtuRead,
     2,
     1,
     600,
     kRegisters},
    {"RtuAnswerOfAnotherUnitEndsTheAttempt",
     false,
     4,
     0,
     2,
     {},
     true,
     {{{{0x02, 0x04, 0x04, 0x00, 0x01, 0x02, 0x03, 0xD8, 0x25}}}, {{kRtuReadAnswer}}},
     false,
     kModbusSuccess,
     kRtuRead,
     2,
     1,
     600,
     kRegisters},
    {"RtuWriteSingleEchoOfOtherValueAccepted",
     false,
     6,
     0x0010,
     1,
     {0x00, 0xFF},
     true,
     {{{{0x01, 0x06, 0x00, 0x10, 0x00, 0x05, 0x48, 0x0C}}}},
     false,
     kModbusSuccess,
     {0x01, 0x06, 0x00, 0x10, 0x00, 0xFF, 0xC8, 0x4F},
     1,
     0,
     50,
     {}},
    {"RtuWriteMultiple",
     false,
     16,
     0x000A,
     2,
     {0x00, 0x01, 0x00, 0x02},
     true,
     {{{{0x01, 0x10, 0x00, 0x0A, 0x00, 0x02, 0x61, 0xCA}}}},
     false,
     kModbusSuccess,
     {0x01, 0x10, 0x00, 0x0A, 0x00, 0x02, 0x04, 0x00, 0x01, 0x00, 0x02, 0xA3, 0xD1},
     1,
     0,
     50,
     {}},
    {"FunctionThreeSendsNothing",
     false,
     3,
     0,
     2,
     {0, 0, 0, 0},
     true,
     {},
     false,
     kModbusIllegalFunction,
     {},
     0,
     0,
     0,
     {}},
    {"RtuWriteFailureIsSerialFailure",
     false,
     4,
     0,
     2,
     {},
     true,
     {},
     true,
     kModbusSerialFailure,
     kRtuRead,
     1,
     0,
     0,
     {}},
    {"RtuReadFailureIsSerialFailure",
     false,
     4,
     0,
     2,
     {},
     true,
     {{ReadFailure()}},
     false,
     kModbusSerialFailure,
     kRtuRead,
     1,
     0,
     50,
     {}},
    {"TcpAnswerInPiecesIsAssembled",
     true,
     4,
     0,
     2,
     {},
     true,
     {{{{0x00, 0x01, 0x00, 0x00}}, {{0x00, 0x07, 0x01, 0x04, 0x04, 0x00}}, {{0x01, 0x02, 0x03}}}},
     false,
     kModbusSuccess,
     kTcpRead,
     1,
     0,
     150,
     kRegisters},
    {"TcpPreviousTransactionIdIsResentWithSameId",
     true,
     4,
     0,
     2,
     {},
     true,
     {{{{0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x01, 0x04, 0x04, 0x00, 0x01, 0x02, 0x03}}},
      {{kTcpReadAnswer}}},
     false,
     kModbusSuccess,
     kTcpRead,
     2,
     1,
     600,
     kRegisters},
    {"TcpWriteFailureIsNoValidAnswer",
     true,
     4,
     0,
     2,
     {},
     true,
     {},
     true,
     kModbusNoValidAnswer,
     kTcpRead,
     1,
     0,
     0,
     {}},
    {"TcpReadFailureDropsTheConnection",
     true,
     4,
     0,
     2,
     {},
     true,
     {{ReadFailure()}, {{kTcpReadAnswer}}},
     false,
     kModbusNoValidAnswer,
     kTcpRead,
     1,
     1,
     50,
     {}},
    {"TcpException",
     true,
     16,
     0x000A,
     2,
     {0x00, 0x01, 0x00, 0x02},
     true,
     {{{{0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x90, 0x03}}}},
     false,
     kModbusIllegalDataValue,
     {0x00, 0x01, 0x00, 0x00, 0x00, 0x0B, 0x01, 0x10, 0x00, 0x0A, 0x00, 0x02, 0x04, 0x00, 0x01,
      0x00, 0x02},
     1,
     0,
     50,
     {}},
};

// The returned string becomes part of the test name, so row names must be unique and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Exchanges, TransactTest, ::testing::ValuesIn(kTransactCases),
                         [](const auto& info) { return std::string(info.param.name); });

// On a transport that can wait for input, a pass reads as soon as bytes are there; only
// silence costs the 50 ms passes and the pause between attempts.
struct WaitCase {
    const char* name;
    bool tcp;
    std::vector<Answer> answers;
    bool retry;
    ModbusResult result;
    uint64_t sleptMs;
};

void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.name;
}

class AnswerDrivenTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(AnswerDrivenTest, WaitsOnlyWhileNothingIsThere) {
    const WaitCase& c = GetParam();
    FakeClock clock;
    auto log = std::make_shared<ScriptLog>();
    auto connector = std::make_unique<ScriptedConnector>(log);
    // Puts the connector's time-outs on the clock the master pauses on, so that one figure covers
    // both. Without this call WaitReadable answers kUnknown and the master sleeps before reading.
    connector->WaitOn(clock);
    for (const Answer& answer : c.answers) {
        connector->QueueAnswer(answer);
    }
    ModbusMaster master(clock);
    ASSERT_TRUE(master.SetTransport(std::move(connector), c.tcp));
    Bytes buffer(4, 0xEE);
    EXPECT_EQ(master.Transact(1, 4, 0, 2, buffer.data(), c.retry), c.result);
    EXPECT_EQ(clock.SleptMilliseconds(), c.sleptMs);
}

// In the cut-short row the first pass takes 4 of the 9 bytes without waiting; the other nine time
// out, giving 9 * 50 + 500 = 950 ms. Silence with retry costs five attempts of 1000 ms.
const WaitCase kWaitCases[] = {
    {"CompleteRtuAnswerEndsThePassAtOnce", false, {{{kRtuReadAnswer}}}, true, kModbusSuccess, 0},
    {"RtuPiecesAreTakenAsTheyCome",
     false,
     {{{{0x01, 0x04}}, {{0x04, 0x00, 0x01}}, {{0x02, 0x03, 0xEB, 0x25}}}},
     true,
     kModbusSuccess,
     0},
    {"CompleteTcpAnswerEndsThePassAtOnce", true, {{{kTcpReadAnswer}}}, true, kModbusSuccess, 0},
    {"BadCrcCostsOnlyThePauseBeforeTheResend",
     false,
     {{{kRtuReadBadCrc}}, {{kRtuReadAnswer}}},
     true,
     kModbusSuccess,
     500},
    {"SilentRtuUnitStillCostsTenPassesAndThePause", false, {}, false, kModbusNoValidAnswer, 1000},
    {"SilentRtuUnitWithRetryCostsFiveSuchAttempts", false, {}, true, kModbusNoValidAnswer, 5000},
    {"AnswerCutShortWaitsOutThePasses",
     false,
     {{{{0x01, 0x04, 0x04, 0x00}}}},
     false,
     kModbusNoValidAnswer,
     9 * 50 + 500},
};

INSTANTIATE_TEST_SUITE_P(Waiting, AnswerDrivenTest, ::testing::ValuesIn(kWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Gives the tests the counter a long-running station would have reached.
class CountingMaster : public ModbusMaster {
public:
    using ModbusMaster::ModbusMaster;
    // The next TCP exchange counts up before it builds its frame, so 0xFFFF set here puts id 0 on
    // the wire.
    void SetTransactionId(uint16_t id) { TransactionId = id; }
};

class MasterFixture : public ::testing::Test {
protected:
    // The reference is taken before the move, which passes on the pointer and leaves the object in
    // place; it is good only while the master keeps the transport. EXPECT_TRUE is used because the
    // ASSERT macros need a function returning void.
    ScriptedConnector& Attach(bool tcp) {
        auto connector = std::make_unique<ScriptedConnector>(log_);
        ScriptedConnector& handle = *connector;
        EXPECT_TRUE(master_.SetTransport(std::move(connector), tcp));
        return handle;
    }

    // Must stay declared before master_, which works on this very clock: members are built in
    // order and destroyed in reverse.
    FakeClock clock_;
    std::shared_ptr<ScriptLog> log_ = std::make_shared<ScriptLog>();
    CountingMaster master_{clock_};
};

// The first exchange wraps from 0xFFFF to 0, and its answer carries id 0 to match. The second
// takes id 1 although nobody answers, so the counter follows exchanges, not successes.
TEST_F(MasterFixture, TransactionIdGrowsPerExchangeAndWraps) {
    ScriptedConnector& connector = Attach(true);
    master_.SetTransactionId(0xFFFF);
    connector.QueueAnswer(
        {{{0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x00, 0x10, 0x00, 0x05}}});
    EXPECT_EQ(master_.Transact(1, 6, 0x0010, 5, true), kModbusSuccess);
    EXPECT_EQ(master_.GetTransactionId(), 0);
    EXPECT_EQ(master_.Transact(1, 6, 0x0010, 5, false), kModbusNoValidAnswer);
    ASSERT_EQ(log_->writes.size(), 2u);
    EXPECT_EQ(log_->writes[0],
              (Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x00, 0x10, 0x00, 0x05}));
    EXPECT_EQ(log_->writes[1][1], 0x01);
}

// The unit stays silent, so the result is ignored; RTU frames have no transaction id to count.
TEST_F(MasterFixture, SerialExchangesLeaveTransactionIdAlone) {
    Attach(false);
    master_.Transact(1, 6, 0x0010, 5, false);
    EXPECT_EQ(master_.GetTransactionId(), 0);
}

// This overload takes a register value instead of a pointer, so a read would have nowhere to
// deliver its registers and is refused before any write. The value 0x00FF goes out high byte
// first.
TEST_F(MasterFixture, ValueFormWritesSingleRegisterOnly) {
    Attach(false);
    EXPECT_EQ(master_.Transact(1, 4, 0x0010, 0x00FF, true), kModbusIllegalFunction);
    EXPECT_TRUE(log_->writes.empty());
    master_.Transact(1, 6, 0x0010, 0x00FF, false);
    ASSERT_EQ(log_->writes.size(), 1u);
    EXPECT_EQ(log_->writes[0], (Bytes{0x01, 0x06, 0x00, 0x10, 0x00, 0xFF, 0xC8, 0x4F}));
}

TEST_F(MasterFixture, WriteWithoutDataSendsNothing) {
    Attach(false);
    EXPECT_EQ(master_.Transact(1, 16, 0, 2, nullptr, true), kModbusIllegalFunction);
    EXPECT_EQ(master_.Transact(1, 6, 0, 1, nullptr, true), kModbusIllegalFunction);
    EXPECT_TRUE(log_->writes.empty());
}

TEST(ModbusMasterTest, NoTransportGivesNoTransport) {
    FakeClock clock;
    ModbusMaster master(clock);
    uint8_t registers[4] = {};
    EXPECT_EQ(master.Transact(1, 4, 0, 2, registers, true), kModbusNoTransport);
    EXPECT_EQ(master.Transact(1, 6, 0, 7, true), kModbusNoTransport);
    EXPECT_EQ(clock.SleptMilliseconds(), 0u);
}

// Both connectors share log_, so closing either would show in closes. The mode must stay serial
// although the refused transport was offered as TCP.
TEST_F(MasterFixture, SecondTransportIsRefusedAndFirstKept) {
    Attach(false);
    EXPECT_FALSE(master_.SetTransport(std::make_unique<ScriptedConnector>(log_), true));
    EXPECT_FALSE(master_.OpenSerial(1, 9600, 0, 0));
    EXPECT_FALSE(master_.AddTcpEndpoint(1, 0x7F000001, 502));  // serial transport present
    EXPECT_TRUE(master_.HasTransport());
    EXPECT_FALSE(master_.IsTcpMode());
    EXPECT_EQ(log_->closes, 0);
}

// The 10 read attempts are the ten passes a silent unit costs. The second CloseTransport has
// nothing left to close and must not raise the count; after it even a transport of the other kind
// is accepted.
TEST_F(MasterFixture, CloseTransportClosesOnceAndAllowsANewOne) {
    Attach(true);
    EXPECT_EQ(master_.GetReadAttempts(), 10);
    master_.CloseTransport();
    master_.CloseTransport();
    EXPECT_EQ(log_->closes, 1);
    EXPECT_FALSE(master_.HasTransport());
    EXPECT_EQ(master_.Transact(1, 6, 0, 7, true), kModbusNoTransport);
    Attach(false);
    EXPECT_TRUE(master_.HasTransport());
}

TEST(ModbusMasterTest, DestructorClosesTheTransport) {
    FakeClock clock;
    auto log = std::make_shared<ScriptLog>();
    {
        ModbusMaster master(clock);
        master.SetTransport(std::make_unique<ScriptedConnector>(log), false);
    }
    EXPECT_EQ(log->closes, 1);
}

TEST(ModbusMasterTest, TcpEndpointsMakeOneTcpTransport) {
    FakeClock clock;
    ModbusMaster master(clock);
    EXPECT_TRUE(master.AddTcpEndpoint(1, 0x7F000001, 502));
    EXPECT_TRUE(master.IsTcpMode());
    EXPECT_TRUE(master.AddTcpEndpoint(2, 0x7F000001, 502));
    EXPECT_FALSE(master.AddTcpEndpoint(1, 0x7F000001, 503));  // unit already mapped
    EXPECT_FALSE(master.OpenSerial(1, 9600, 0, 0));
    master.CloseTransport();
    EXPECT_FALSE(master.HasTransport());
}

// Endpoints can join a transport that began with AddTcpEndpoint, but not a connector handed in
// from outside, even in TCP mode.
TEST(ModbusMasterTest, TcpEndpointOnHandedInTcpTransportIsRefused) {
    FakeClock clock;
    ModbusMaster master(clock);
    master.SetTransport(std::make_unique<ScriptedConnector>(std::make_shared<ScriptLog>()), true);
    EXPECT_FALSE(master.AddTcpEndpoint(1, 0x7F000001, 502));
    EXPECT_TRUE(master.HasTransport());
}

TEST(ModbusMasterTest, SerialPortThatCannotOpenLeavesNoTransport) {
    FakeClock clock;
    std::filesystem::path empty = std::filesystem::path(::testing::TempDir()) / "no-com-links";
    std::filesystem::create_directories(empty);
    ModbusMaster master(clock, empty);
    // The directory holds no COM250 link, so the port number falls back to the ttyS device one
    // lower. A failed open must leave no transport behind, since one that stayed would block later
    // attempts.
    EXPECT_FALSE(master.OpenSerial(250, 9600, 0, 0));  // /dev/ttyS249: no such port
    EXPECT_FALSE(master.HasTransport());
    EXPECT_FALSE(master.IsTcpMode());
}

}  // namespace
}  // namespace tavrin
