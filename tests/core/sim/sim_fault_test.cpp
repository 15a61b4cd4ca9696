/*
 * Switches on the simulator's faults one by one and checks what a station would see on the line.
 * Most tests use the RTU client of the fixture; those that care about single reads, pending bytes
 * or TCP framing drive an InProcessConnector directly. Faults are fields of the controller that a
 * test sets at run time or a scenario line sets at the start. Some last until they are reset,
 * others count down with each request or answer they spoil. Delays run on the fake clock, so no
 * test really waits.
 */
#include <gtest/gtest.h>

#include "model/controller_model.h"
#include "sim_test_client.h"

namespace tavrin {
namespace {

using namespace simtest;

// A complete RTU frame to unit 1. Its answer is 9 bytes: unit, function, byte count, 4 data bytes
// and 2 of CRC.
const Bytes kSignatureRead = RtuFrame(1, ReadPdu(12560, 2));

// Puts the Modbus TCP header before the PDU: transaction id, protocol 0, then a length that counts
// the unit byte and the PDU. Only the low length byte is filled, so the PDU may have at most 254
// bytes. A 5-byte read request gives length 6.
Bytes TcpFrame(uint16_t id, uint8_t unit, const Bytes& pdu) {
    Bytes frame = {uint8_t(id >> 8), uint8_t(id), 0, 0, 0, uint8_t(pdu.size() + 1), unit};
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    return frame;
}

// Collects what one Read call returns.
Bytes ReadOnce(InProcessConnector& c) {
    uint8_t buffer[300];
    size_t got = 0;
    // Read succeeds with nothing to return as well, so an empty result means silence, not an
    // error. The unit is fixed at 1, yet this also fetches the answer for unit 5 in the TCP test.
    EXPECT_TRUE(c.Read(1, buffer, sizeof buffer, got));
    return Bytes(buffer, buffer + got);
}

TEST(SimFault, SilentControllerNeverAnswers) {
    PlantFixture f;
    f.controller->Faults().silent = true;
    EXPECT_TRUE(f.client.Exchange(kSignatureRead).empty());
    f.controller->Faults().silent = false;
    EXPECT_EQ(f.client.Read(1, 12560, 2).exception, 0);
}

// Measuring tools watch the line through the plant: every request a controller receives,
// a silent one's too, and nothing for units nobody answers for.
TEST(SimFault, AnObserverSeesEveryRequestAControllerReceives) {
    PlantFixture f;
    std::vector<std::pair<uint8_t, Bytes>> seen;
    f.plant.ObserveRequests(
        [&seen](uint8_t unit, const std::vector<uint8_t>& pdu) { seen.emplace_back(unit, pdu); });
    f.client.Read(1, 12560, 2);
    f.controller->Faults().silent = true;
    f.client.Exchange(kSignatureRead);
    f.client.Exchange(RtuFrame(9, ReadPdu(12560, 2)));
    // Three requests were sent, but the one for unit 9 is not reported.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, 1);
    EXPECT_EQ(seen[0].second, ReadPdu(12560, 2));
    EXPECT_EQ(seen[1].second, ReadPdu(12560, 2));
    // Null detaches the observer, so the answered read below leaves the count at 2.
    f.plant.ObserveRequests(nullptr);
    f.controller->Faults().silent = false;
    f.client.Read(1, 12560, 2);
    EXPECT_EQ(seen.size(), 2u);
}

TEST(SimFault, ForeignSignature) {
    PlantFixture f;
    f.controller->Faults().foreignSignature = true;
    f.controller->Faults().foreignValue = 0xDEADBEEF;
    EXPECT_EQ(GetLe32(f.client.Read(1, 12560, 2).data, 0), 0xDEADBEEFu);
    EXPECT_EQ(GetLe32(f.client.Read(1, 12564, 2).data, 0), 0x10002u);  // the rest is unchanged
}

TEST(SimFault, ExceptionOnARegisterRange) {
    PlantFixture f{
        std::string("controller address=1\nfault exception code=4 first=4096 last=4100")};
    EXPECT_EQ(f.client.Read(1, 4096 + 2, 32).exception, 4);
    // Registers 4090 to 4097 run into the range at 4096, so touching it is enough. The next read
    // covers only 4090 and 4091 and stays outside.
    EXPECT_EQ(f.client.Read(1, 4090, 8).exception, 4);        // overlapping the range
    EXPECT_EQ(f.client.Read(1, 4090, 2).exception, 2);        // outside: the map's own answer
    EXPECT_EQ(f.client.Read(1, 4096 + 10, 32).exception, 0);  // past the range
}

TEST(SimFault, BadCrcForTheNextAnswers) {
    PlantFixture f;
    f.controller->Faults().badCrcAnswers = 2;
    // 0xFF is how the client reports an answer it could not accept; the controller did not send it
    // as an exception.
    EXPECT_EQ(f.client.Read(1, 12560, 2).exception, 0xFF);
    EXPECT_EQ(f.client.Read(1, 12560, 2).exception, 0xFF);
    EXPECT_EQ(f.client.Read(1, 12560, 2).exception, 0);
}

TEST(SimFault, BusyForTheNextRequests) {
    for (uint8_t code : {5, 6}) {
        PlantFixture f;
        f.controller->Faults().busyAnswers = 2;
        f.controller->Faults().busyCode = code;
        EXPECT_EQ(f.client.Read(1, 12560, 2).exception, code);
        EXPECT_EQ(f.client.Login(1), code);  // a busy write does not log in
        // The read and the login have used up both busy answers, so this command reaches the
        // controller, which refuses it with 1 because the login never took effect.
        EXPECT_EQ(f.client.Command(1, 14), 1);
        EXPECT_EQ(f.client.Read(1, 12560, 2).exception, 0);
    }
}

TEST(SimFault, SplitAnswersComeOnePiecePerRead) {
    PlantFixture f;
    f.controller->Faults().splitPieces = 3;
    InProcessConnector& c = f.client.Connector();
    ASSERT_TRUE(c.Write(1, kSignatureRead.data(), kSignatureRead.size()));
    Bytes whole;
    for (int piece = 0; piece < 3; ++piece) {
        Bytes part = ReadOnce(c);
        EXPECT_FALSE(part.empty());
        whole.insert(whole.end(), part.begin(), part.end());
    }
    // All three pieces have been handed over, so nothing may be left for a fourth read.
    EXPECT_TRUE(ReadOnce(c).empty());
    ASSERT_EQ(whole.size(), 9u);
    // Drops the 3 leading bytes and the 2 of CRC, which leaves the 4 bytes of the signature.
    EXPECT_EQ(GetLe32(Bytes(whole.begin() + 3, whole.end() - 2), 0), kSignatureModel64);
}

TEST(SimFault, DelayedAnswersWaitForTheClock) {
    PlantFixture f;
    f.controller->Faults().delayMs = 200;
    InProcessConnector& c = f.client.Connector();
    ASSERT_TRUE(c.Write(1, kSignatureRead.data(), kSignatureRead.size()));
    EXPECT_TRUE(ReadOnce(c).empty());
    // 1 ms short of the delay of 200, so that the next step shows the exact moment the answer
    // arrives.
    f.clock.Advance(199);
    EXPECT_TRUE(ReadOnce(c).empty());
    f.clock.Advance(1);
    EXPECT_EQ(ReadOnce(c).size(), 9u);
}

TEST(SimFault, FlushDropsPendingAnswerBytes) {
    PlantFixture f;
    InProcessConnector& c = f.client.Connector();
    ASSERT_TRUE(c.Write(1, kSignatureRead.data(), kSignatureRead.size()));
    // The answer is already queued once Write returns, so there is something for the flush to
    // drop.
    EXPECT_EQ(c.PendingBytes(), 9u);
    c.Flush(1);
    EXPECT_EQ(c.PendingBytes(), 0u);
}

TEST(SimFault, MalformedRequestsAreIgnored) {
    PlantFixture f;
    Bytes broken = kSignatureRead;
    // Flips one bit of the CRC and leaves the request itself intact.
    broken.back() ^= 1;
    EXPECT_TRUE(f.client.Exchange(broken).empty());
    EXPECT_EQ(f.client.Connector().MalformedCount(), 1u);
    EXPECT_TRUE(f.client.Exchange(RtuFrame(9, ReadPdu(12560, 2))).empty());  // nobody at 9
}

TEST(SimFault, TcpFramingAnswersAndDropsConnections) {
    FakeClock clock;
    SimPlant plant(clock);
    SimController& controller = plant.AddController(SimControllerConfig{});
    InProcessConnector c(plant, SimFraming::kTcp);
    Bytes request = TcpFrame(0x0102, 1, ReadPdu(12560, 2));
    ASSERT_TRUE(c.Write(1, request.data(), request.size()));
    Bytes answer = ReadOnce(c);
    // 7 bytes of TCP header, then function, byte count and 4 data bytes. TCP carries no CRC.
    ASSERT_EQ(answer.size(), 13u);
    // The transaction id comes back unchanged, and length 7 counts the unit byte and 6 bytes of
    // PDU.
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 9), Bytes({0x01, 0x02, 0, 0, 0, 7, 1, 4, 4}));
    EXPECT_EQ(c.ConnectionCount(), 1u);

    // A dropped connection reads as a closed peer, the next send fails, a flush reconnects.
    controller.Faults().dropConnections = 1;
    ASSERT_TRUE(c.Write(1, request.data(), request.size()));
    EXPECT_TRUE(ReadOnce(c).empty());
    EXPECT_FALSE(c.Write(1, request.data(), request.size()));
    c.Flush(1);
    ASSERT_TRUE(c.Write(1, request.data(), request.size()));
    EXPECT_EQ(ReadOnce(c).size(), 13u);
    // This counts the connections opened so far, not those open now: the first one and the one the
    // flush made.
    EXPECT_EQ(c.ConnectionCount(), 2u);

    // Bad "CRC" over TCP: the transaction id is wrong.
    controller.Faults().badCrcAnswers = 1;
    ASSERT_TRUE(c.Write(1, request.data(), request.size()));
    answer = ReadOnce(c);
    EXPECT_NE((answer[0] << 8) | answer[1], 0x0102);

    // A unit without a controller: gateway exception 0x0B instead of silence.
    Bytes other = TcpFrame(7, 5, ReadPdu(12560, 2));
    ASSERT_TRUE(c.Write(5, other.data(), other.size()));
    // 0x84 is function 4 with the exception bit 0x80 set, and length 3 counts the unit, that byte
    // and the code.
    EXPECT_EQ(ReadOnce(c), Bytes({0, 7, 0, 0, 0, 3, 5, 0x84, 0x0B}));
}

// With a receive time-out set, a TCP read waits as a socket does: until an answer due within
// the time-out comes, or the whole time-out, and then fails.
TEST(SimFault, TcpReadsWaitOutTheReceiveTimeOut) {
    FakeClock clock;
    SimPlant plant(clock);
    SimController& controller = plant.AddController(SimControllerConfig{});
    InProcessConnector c(plant, SimFraming::kTcp);
    c.SetTcpReceiveTimeout(5000);
    Bytes request = TcpFrame(1, 1, ReadPdu(12560, 2));
    uint8_t buffer[300];
    size_t got = 0;

    controller.Faults().delayMs = 300;
    uint32_t start = clock.TickCount();
    ASSERT_TRUE(c.Write(1, request.data(), request.size()));
    // Nothing here advances the clock, so the read itself must move it by the 300 ms of the delay.
    EXPECT_TRUE(c.Read(1, buffer, sizeof buffer, got));
    EXPECT_EQ(got, 13u);
    EXPECT_EQ(TicksSince(start, clock.TickCount()), 300u);

    controller.Faults().silent = true;
    start = clock.TickCount();
    ASSERT_TRUE(c.Write(1, request.data(), request.size()));
    // Unlike a read without a time-out, which succeeds with no bytes, this one fails, and only
    // after the full 5000 ms.
    EXPECT_FALSE(c.Read(1, buffer, sizeof buffer, got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(TicksSince(start, clock.TickCount()), 5000u);
}

TEST(SimFault, FaultsComeFromTheScenario) {
    PlantFixture f{
        std::string("controller address=1\nfault busy code=5 count=1\nfault split pieces=2\n"
                    "fault delay ms=50\nfault bad-crc count=1\nfault drop count=2\nfault silent")};
    // The six fault lines all act on this one set of faults, so a later line must not reset what
    // an earlier one set.
    const SimFaults& faults = f.controller->Faults();
    EXPECT_EQ(faults.busyAnswers, 1);
    EXPECT_EQ(faults.busyCode, 5);
    EXPECT_EQ(faults.splitPieces, 2);
    EXPECT_EQ(faults.delayMs, 50u);
    EXPECT_EQ(faults.badCrcAnswers, 1);
    EXPECT_EQ(faults.dropConnections, 2);
    EXPECT_TRUE(faults.silent);
}

}  // namespace
}  // namespace tavrin
