/*
 * Checks the master's requests byte for byte and its reading of the answers, against a simulated
 * plant with a 64-sensor controller at address 1 and an 8-sensor one at address 2. Calls go
 * through a logging transport to the plant, so a test can compare the result code, the frame sent
 * and the state of the simulated controller. Faults set on the plant, silence and delay, bring out
 * the retry rules and the handling of late answers.
 */
#include "controller/controller_modbus_master.h"

#include <gtest/gtest.h>

#include <cstring>

#include "poll_engine_fixture.h"

namespace tavrin::test {
namespace {

class ControllerModbusMasterTest : public testing::Test {
protected:
    void SetUp() override {
        SimScenarioResult parsed = SimParseScenario(std::string(kSmallPlant) + R"(
controller address=2 model=8 firmware=0x10004 password=1234
sensor slot=0 cas=74-82-8 name=CH4 base=0.1 noise=0
)");
        ASSERT_TRUE(parsed.ok) << parsed.error;
        SimBuildPlant(plant, parsed.scenario);
        auto log = std::make_unique<FrameLog>(
            std::make_unique<InProcessConnector>(plant, SimFraming::kRtu));
        frames = log.get();
        ASSERT_TRUE(master.SetTransport(std::move(log), false));
    }
    // Data bytes of the last function-16 request (after address, count and byte count).
    std::vector<uint8_t> LastWrittenData() const {
        const std::vector<uint8_t>& f = frames->frames.back();
        // Seven bytes come before the data: address, function, two of register, two of count and
        // the byte count. The last two are the checksum. The last frame logged has to be a
        // function-16 request for this to make sense.
        return std::vector<uint8_t>(f.begin() + 7, f.end() - 2);
    }

    FakeClock clock;
    SimPlant plant{clock};
    ControllerModbusMaster master{clock};
    FrameLog* frames = nullptr;
};

TEST_F(ControllerModbusMasterTest, ThreeModel64RecordsTake96RegistersAndEndInFF) {
    SensorRecord records[3];
    // Zeroed first, so that the FF bytes checked below can only come from the read.
    std::memset(records, 0, sizeof records);
    ASSERT_EQ(master.ReadSensorRecords(1, 0, 3, records, false), kModbusSuccess);
    const std::vector<uint8_t>& request = frames->frames.back();
    // Three records of 64 bytes are 192 bytes, or 96 registers. The two checksum bytes are copied
    // from the request itself, so they are not being tested here.
    EXPECT_EQ(request,
              (std::vector<uint8_t>{1, 0x04, 0x10, 0x00, 0x00, 96, request[6], request[7]}));
    for (const SensorRecord& record : records) {
        uint32_t tail;
        std::memcpy(&tail, &record.extension, 4);
        EXPECT_EQ(tail, 0xFFFFFFFFu);
    }
    EXPECT_EQ(std::memcmp(&records[0], &plant.Find(1)->State().sensors[0].record, 64), 0);
    EXPECT_EQ(std::string(records[1].name, 5), "H2S-1");
}

TEST_F(ControllerModbusMasterTest, Model8RecordsComeWhole) {
    SensorRecord record;
    ASSERT_EQ(master.ReadSensorRecords(2, 0, 1, &record, true), kModbusSuccess);
    // The low byte of the register count: 68 bytes are 34 registers.
    EXPECT_EQ(frames->frames.back()[5], 34);
    EXPECT_EQ(std::memcmp(&record, &plant.Find(2)->State().sensors[0].record, 68), 0);
}

TEST_F(ControllerModbusMasterTest, AFailedReadLeavesTheRecordsAlone) {
    plant.Find(1)->Faults().silent = true;
    SensorRecord record;
    // The pattern covers the extension too, so byte 67 shows that a failed read does not write the
    // FF filling either.
    std::memset(&record, 0x5A, sizeof record);
    EXPECT_EQ(master.ReadSensorRecords(1, 0, 1, &record, false), kModbusNoValidAnswer);
    uint8_t bytes[sizeof record];
    std::memcpy(bytes, &record, sizeof record);
    EXPECT_EQ(bytes[0], 0x5A);
    EXPECT_EQ(bytes[67], 0x5A);
}

TEST_F(ControllerModbusMasterTest, ShortPasswordIsPaddedWithZeros) {
    ASSERT_EQ(master.WriteAccess(1, true, ControllerModbusMaster::MakePasswordBytes("123")),
              kModbusIllegalDataValue);  // the controller's password is 1234
    // The first word is 1 for login and 0 for logout; the password always fills eight bytes after
    // it.
    EXPECT_EQ(LastWrittenData(), (std::vector<uint8_t>{0x00, 0x01, '1', '2', '3', 0, 0, 0, 0, 0}));
    ASSERT_EQ(master.WriteAccess(1, false, ControllerModbusMaster::MakePasswordBytes("1234")),
              kModbusSuccess);
    EXPECT_EQ(LastWrittenData(),
              (std::vector<uint8_t>{0x00, 0x00, '1', '2', '3', '4', 0, 0, 0, 0}));
    // The length is given so that the string really holds the zero; copying stops there and "cd"
    // is dropped.
    EXPECT_EQ(ControllerModbusMaster::MakePasswordBytes(std::string("ab\0cd", 5)),
              (PasswordBytes{'a', 'b', 0, 0, 0, 0, 0, 0}));
    // Eight characters fill the field with no closing zero, and the ninth is cut off.
    EXPECT_EQ(ControllerModbusMaster::MakePasswordBytes("123456789"),
              (PasswordBytes{'1', '2', '3', '4', '5', '6', '7', '8'}));
}

TEST_F(ControllerModbusMasterTest, ClockTravelsLowWordFirst) {
    ASSERT_EQ(master.WriteAccess(1, true, ControllerModbusMaster::MakePasswordBytes("1234")),
              kModbusSuccess);
    ASSERT_EQ(master.WriteClock(1, 0xB3B2B1B0u), kModbusSuccess);
    // The low word B1B0 goes first, yet within each word the high byte leads.
    EXPECT_EQ(LastWrittenData(), (std::vector<uint8_t>{0xB1, 0xB0, 0xB3, 0xB2}));
    uint32_t seconds = 0;
    ASSERT_EQ(master.ReadClock(1, seconds), kModbusSuccess);
    EXPECT_GE(seconds, 0xB3B2B1B0u);
    EXPECT_LE(seconds, 0xB3B2B1B0u + 2);
}

TEST_F(ControllerModbusMasterTest, CommandsAndTheirStatus) {
    ASSERT_EQ(master.WriteAccess(1, true, ControllerModbusMaster::MakePasswordBytes("1234")),
              kModbusSuccess);
    ASSERT_EQ(master.WriteCommand(1, kCmdChangeSensorAddress, 0x0102, 0x0304), kModbusSuccess);
    // Mailbox words go low byte first, unlike the clock's: 0x0102 is sent as 02 01.
    EXPECT_EQ(LastWrittenData(), (std::vector<uint8_t>{3, 0, 0x02, 0x01, 0x04, 0x03}));

    // States 0 and 1 count as running whatever the value, and 3 as aborted. State 2 is a success
    // only with value 1, and an unknown state such as 9 is none of the three.
    const std::tuple<uint8_t, uint8_t, bool, bool, bool> cases[] = {
        // state, value, running, aborted, succeeded
        {0, 0, true, false, false}, {1, 40, true, false, false}, {2, 0, false, false, false},
        {2, 1, false, false, true}, {3, 0, false, true, false},  {9, 1, false, false, false},
    };
    for (const auto& [state, value, running, aborted, succeeded] : cases) {
        CommandStatus status{state, value};
        EXPECT_EQ(status.IsRunning(), running);
        EXPECT_EQ(status.IsAborted(), aborted);
        EXPECT_EQ(status.Succeeded(), succeeded) << int(state) << "/" << int(value);
    }
    CommandStatus status;
    ASSERT_EQ(master.ReadCommandStatus(1, status), kModbusSuccess);
    EXPECT_TRUE(status.IsRunning() || status.state == CommandStatus::kFinished);
}

TEST_F(ControllerModbusMasterTest, ProbeIsSentOnce) {
    plant.Find(1)->Faults().silent = true;
    uint32_t signature = 0;
    EXPECT_EQ(master.ReadSignature(1, signature), kModbusNoValidAnswer);
    EXPECT_EQ(frames->frames.size(), 1u);
    uint32_t number = 0;
    EXPECT_EQ(master.ReadFirmwareNumber(1, number), kModbusNoValidAnswer);
    EXPECT_EQ(frames->frames.size(), 6u);  // five attempts
    plant.Find(1)->Faults().silent = false;
    ASSERT_EQ(master.ReadSignature(1, signature), kModbusSuccess);
    EXPECT_EQ(signature, kSignatureModel64);
    ASSERT_EQ(master.ReadSignature(2, signature), kModbusSuccess);
    EXPECT_EQ(signature, kSignatureModel8);
}

TEST_F(ControllerModbusMasterTest, AnAnswerThatCameTooLateIsNeverTakenForTheNext) {
    // The signature answer comes after its exchange gave up (ten passes and the pause, 1 s);
    // the firmware number is a read of the same size, which that answer would satisfy.
    plant.Find(2)->Faults().delayMs = 1200;
    uint32_t signature = 0;
    EXPECT_EQ(master.ReadSignature(2, signature), kModbusNoValidAnswer);
    plant.Find(2)->Faults().delayMs = 0;
    // The exchange gave up after about 1000 ms and the answer is due at 1200, so 300 ms more put
    // it on the line before the next request is made.
    clock.Advance(300);
    uint32_t firmware = 0;
    EXPECT_EQ(master.ReadFirmwareNumber(2, firmware), kModbusSuccess);
    EXPECT_EQ(firmware, 0x10004u);
}

}  // namespace
}  // namespace tavrin::test
