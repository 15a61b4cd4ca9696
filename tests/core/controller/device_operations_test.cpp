/*
 * Drives the poll engine through operator requests on two simulated controllers and checks the
 * requests on the wire, the events raised and the controller images. An accepted request becomes
 * the controller's one pending operation: the engine logs in, makes the change, logs out and
 * announces a completion, while polling goes on in between. The fixture first brings both
 * controllers to ready, then clears the events and marks the place in the frame log, so that a
 * test sees only what it caused. Other tests disturb this path with wrong passwords, busy answers,
 * silence, cancels and requests made from inside an event.
 */
#include <cstdio>
#include <cstring>
#include <functional>

#include "controller/controller_registers.h"
#include "poll_engine_fixture.h"

namespace tavrin::test {
namespace {

// The tests lean on these details. Relay 7 serves both as second threshold and as fault relay of
// the first sensor, so removing it must clear two links and leave relay 1. The third sensor is
// passive, for clearing by that flag. The devices at bus addresses 5 and 9 are there to be found,
// in different bytes of the bitmap. The second controller is the 8-sensor model, whose records are
// 68 bytes long.
const char* kOperationsPlant = R"(
controller address=1 model=64 firmware=0x10003 password=1234 history=40
timing command-ms=600 search-ms=3000
sensor slot=0 cas=630-08-0  name=CO-1  base=4   noise=0 relay1=1 relay2=7 fault-relay=7
sensor slot=1 cas=7783-06-4 name=H2S-1 base=0.5 noise=0 relay1=7
sensor slot=2 cas=74-82-8   name=CH4-1 base=0.1 noise=0 passive=1
relay number=1 name=Fan
relay number=7 name=Siren
device kind=sensor bus=5 cas=630-08-0 serial=N0000005
device kind=sensor bus=9 cas=7783-06-4 serial=N0000009
controller address=2 model=8 firmware=0x10004 password=1234
sensor slot=0 cas=74-82-8 name=CH4-A base=0.1 noise=0
)";

// A write request (function 16) as "3202: 03 00 02 00 0A 00": the register, then the bytes
// written; "bad frame" when its register and byte counts disagree with its length.
std::string WrittenBlock(const std::vector<uint8_t>& f) {
    // Nine bytes are the header of seven and the checksum of two. The length is tested first,
    // because the other two conditions read bytes 4 to 6.
    if (f.size() < 9 || f[6] != ((f[4] << 8) | f[5]) * 2 || f.size() != 7u + f[6] + 2u) {
        return "bad frame";
    }
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X:", f[2], f[3]);
    std::string block = text;
    // Stops before the checksum, which is why the expected frames can carry zeros there.
    for (size_t i = 7; i < 7u + f[6]; ++i) {
        std::snprintf(text, sizeof text, " %02X", f[i]);
        block += text;
    }
    return block;
}

// Builds the expected text by passing a made-up frame through WrittenBlock, so expected and logged
// writes are formatted by the same code. The unit address and checksum are fillers that never
// reach the text, so it serves for controller 2 as well. The byte count must be even: 3 bytes
// would give one register, 1 * 2 differs from 3, and the result is "bad frame".
std::string Written(uint16_t reg, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> frame = {1,
                                  0x10,
                                  static_cast<uint8_t>(reg >> 8),
                                  static_cast<uint8_t>(reg),
                                  0,
                                  static_cast<uint8_t>(bytes.size() / 2),
                                  static_cast<uint8_t>(bytes.size())};
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    frame.insert(frame.end(), {0, 0});
    return WrittenBlock(frame);
}
// Takes the record's bytes as they lie in memory. The size is passed separately because one sensor
// record type is sent as 64 or 68 bytes, depending on the model.
std::string Written(uint16_t reg, const void* record, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(record);
    return Written(reg, std::vector<uint8_t>(bytes, bytes + size));
}
// The login and logout write: one word for the direction, high byte first, then the password
// padded to eight bytes, ten bytes in all.
std::string Access(bool login, const char* password) {
    std::vector<uint8_t> bytes = {0, static_cast<uint8_t>(login ? 1 : 0)};
    const PasswordBytes padded = ControllerModbusMaster::MakePasswordBytes(password);
    bytes.insert(bytes.end(), padded.begin(), padded.end());
    return Written(0x090E, bytes);
}
// A command and its two parameters as three words, each low byte first. Parameter 1111 is 0x0457
// and goes out as 57 04.
std::string Mailbox(uint16_t code, uint16_t p1, uint16_t p2) {
    return Written(0x3202, {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8),
                            static_cast<uint8_t>(p1), static_cast<uint8_t>(p1 >> 8),
                            static_cast<uint8_t>(p2), static_cast<uint8_t>(p2 >> 8)});
}

// Shared start and helpers for the operation tests. The mark is an index into the frame log; a
// test that runs several operations moves it and clears the events before each one, or the helpers
// would pick up the earlier operation.
class DeviceOperationsTest : public PollEngineTest {
protected:
    void SetUp() override {
        LoadPlant(kOperationsPlant);
        Attach({1, 2});
        ASSERT_TRUE(RunUntil("Ready(1)"));
        ASSERT_TRUE(RunUntil("Ready(2)"));
        // Polling runs on for a while after both are ready, so that the images are filled before a
        // test copies records out of them.
        RunFor(2000);
        events.Clear();
        mark = frames->frames.size();
    }
    // Runs until the operation on controller 1 ended one way or another.
    void RunOperation(uint8_t address = 1) {
        // The tick limit keeps an operation that never ends from hanging the test. Each tick moves
        // the whole engine on, so an operation on the other controller advances here too.
        for (int i = 0; i < 4000 && engine.PendingOperation(address) != kOpNone; ++i) {
            Tick();
        }
        // The engine's answer and the published operation state have to agree that nothing is
        // pending. A failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_EQ(engine.PendingOperation(address), kOpNone);
        ASSERT_EQ(Operation(address).pendingOperation, kOpNone);
    }
    // Returns the first matching completion since the events were last cleared, or "none". The
    // number after the address is the operation times ten, plus one for success: 131 is operation
    // 13 done, 130 the same operation failed.
    std::string Completion(uint8_t address = 1) const {
        for (const std::string& e : events.events) {
            if (e.rfind("Completed(" + std::to_string(address), 0) == 0) {
                return e;
            }
        }
        return "none";
    }
    // The operation's own requests: login first, logout last, status reads in between.
    std::vector<std::string> OperationWire() const {
        std::vector<std::string> wire;
        // Collecting starts at the first access write, which is the login; polling before it is
        // left out.
        for (const std::string& w : Wire(mark)) {
            if (w == "W 090E" || !wire.empty()) {
                wire.push_back(w);
            }
        }
        // If the login was refused, its write is both the first and the last access write, so it
        // stays as the only entry.
        while (!wire.empty() && wire.back() != "W 090E") {
            wire.pop_back();  // polling after the logout
        }
        // Polling reads interleave with the operation's requests; keep only the operation's.
        std::vector<std::string> own;
        for (const std::string& w : wire) {
            if (w[0] == 'W' || w == "R 3202" || w == "R 3204" || w == "R 3206" || w == "R 3208") {
                own.push_back(w);
            }
        }
        return own;
    }

    const PasswordBytes password = ControllerModbusMaster::MakePasswordBytes("1234");
    size_t mark = 0;
};

TEST_F(DeviceOperationsTest, EveryOperationGoesLoginChangeLogout) {
    struct Case {
        const char* name;
        std::function<bool(ControllersPollEngine&, const PasswordBytes&)> request;
        int op;
        std::vector<std::string> wire;  // between login and logout
    };
    // Copies, not references: the images change while the cases run, and the lambdas below use
    // these records later.
    SensorRecord sensor = Image(1).data.sensors[1];
    RelayRecord relay = Image(1).data.relays[0];
    // A mailbox command is one write followed by reads of the same register for its status.
    const std::vector<std::string> command = {"W 3202", "R 3202"};
    // Record writes name their target by register: slot 1 is 0x1000 + 1 and relay index 0 is
    // 0x1080. The inserts first put the record in a buffer of its own, 3204 for a sensor and 3206
    // for a relay, and only then send the command that uses it.
    const Case cases[] = {
        {"clock",
         [](auto& e, auto& p) { return e.RequestSetClock(1, 1800000000, p); },
         2,
         {"W 0800"}},
        {"sensor record",
         [&](auto& e, auto& p) { return e.RequestWriteSensorRecord(1, 1, sensor, p); },
         5,
         {"W 1001"}},
        {"relay record",
         [&](auto& e, auto& p) { return e.RequestWriteRelayRecord(1, 0, relay, p); },
         6,
         {"W 1080"}},
        {"passive", [](auto& e, auto& p) { return e.RequestToggleSensorPassive(1, 2, p); }, 7,
         command},
        {"calibrate", [](auto& e, auto& p) { return e.RequestCalibrateSensor(1, 0, 25, p); }, 22,
         command},
        {"reset relays", [](auto& e, auto& p) { return e.RequestResetRelays(1, p); }, 13, command},
        {"reassign", [](auto& e, auto& p) { return e.RequestReassignFoundDevice(1, 5, 20, p); }, 17,
         command},
        {"insert sensor",
         [&](auto& e, auto& p) { return e.RequestInsertSensor(1, 30, sensor, p); },
         19,
         {"W 3204", "W 3202", "R 3202"}},
        {"insert relay",
         [&](auto& e, auto& p) { return e.RequestInsertRelay(1, 40, relay, p); },
         20,
         {"W 3206", "W 3202", "R 3202"}},
        {"network password",
         [](auto& e, auto& p) {
             // The password is set to the one already in force, so the fixture's password stays
             // valid for this controller.
             const uint8_t same[] = {'1', '2', '3', '4'};
             return e.RequestSetNetworkPassword(1, same, sizeof same, p);
         },
         3,
         {"W 3100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.Clear();
        mark = frames->frames.size();
        ASSERT_TRUE(c.request(engine, password));
        RunOperation();
        EXPECT_EQ(Completion(), "Completed(1," + std::to_string(c.op * 10 + 1) + ")");
        std::vector<std::string> wire = OperationWire();
        // Checked before the first and last entries are cut off below, which needs at least two
        // entries.
        ASSERT_GE(wire.size(), 2u + c.wire.size());
        EXPECT_EQ(wire.front(), "W 090E");
        EXPECT_EQ(wire.back(), "W 090E");
        std::vector<std::string> middle(wire.begin() + 1, wire.end() - 1);
        // Status reads repeat while the command runs.
        while (middle.size() > c.wire.size() && middle.back() == "R 3202" &&
               middle[middle.size() - 2] == "R 3202") {
            // Only repeats at the end are dropped, and never below the expected length: W 3202, R
            // 3202, R 3202 becomes W 3202, R 3202. A second command write would stay in the list
            // and fail the comparison.
            middle.pop_back();
        }
        EXPECT_EQ(middle, c.wire);
        // Login and logout are the same kind of access write, and the event is raised for both.
        EXPECT_EQ(events.Count("PasswordAccepted(1)"), 2);
        // Plain polling runs between two cases.
        RunFor(1000);
    }
}

// Every write each operation sends, byte for byte, with parameters that differ from any
// default, so that a parameter lost or swapped on the way to the wire shows. The rows run in
// order on the same plant: each leaves the controllers as the next one expects.
TEST_F(DeviceOperationsTest, EveryOperationWritesItsParameters) {
    // One row: the request, the operation number its completion must carry, and the writes
    // expected between login and logout. The logout password has a default because only the
    // password change ends with a different one.
    struct Case {
        const char* name;
        uint8_t address;
        DeviceOperation op;
        std::function<bool(ControllersPollEngine&, const PasswordBytes&)> request;
        std::vector<std::string> writes;  // between the login and the logout
        const char* logoutPassword = "1234";
    };
    SensorRecord sensor = Image(1).data.sensors[1];
    std::memcpy(sensor.name, "WIRE-S", 6);
    sensor.threshold1 = 12.5f;
    RelayRecord relay = Image(1).data.relays[0];
    std::memcpy(relay.name, "WIRE-R", 6);
    SensorRecord sensor68 = Image(2).data.sensors[0];
    std::memcpy(sensor68.name, "WIRE-68", 7);
    // These last four bytes exist only in the 68-byte form. The pattern makes them stand out, so
    // the row for controller 2 fails if they are cut off or replaced.
    std::memset(&sensor68.extension, 0x5A, sizeof sensor68.extension);
    std::array<uint8_t, kFoundBitmapSize> foundSensors{};
    // Bus address n is bit n % 8 of byte n / 8: 9 is bit 1 of byte 1, 20 is bit 4 of byte 2, and
    // 40 below is bit 0 of byte 5.
    foundSensors[9 / 8] |= 1u << (9 % 8);
    foundSensors[20 / 8] |= 1u << (20 % 8);
    std::array<uint8_t, kFoundBitmapSize> foundRelays{};
    foundRelays[40 / 8] |= 1u << (40 % 8);
    const uint8_t newPassword[] = {'5', '6', '7', '8', '9'};

    // Requests mostly take an index from zero while commands carry a number from one: slot 0 goes
    // out as 1, relay index 6 as 7. New bus addresses, found devices and the relay insert go out
    // unchanged. The order matters: the sensor moved to 10 is removed as slot 9, and relay 7 moved
    // to 12 is removed as index 11. For a new network that keeps its links only the 8-sensor model
    // gets a command of its own. The password change comes last, because the shared password no
    // longer opens controller 2 after it.
    const Case cases[] = {
        {"calibrate slot 0 to 1111",
         1,
         kOpCalibrateSensor,
         [](auto& e, auto& p) { return e.RequestCalibrateSensor(1, 0, 1111, p); },
         {Mailbox(kCmdCalibrateSensor, 1, 1111)}},
        {"toggle passive slot 2",
         1,
         kOpToggleSensorPassive,
         [](auto& e, auto& p) { return e.RequestToggleSensorPassive(1, 2, p); },
         {Mailbox(kCmdToggleSensorPassive, 3, 0)}},
        {"move sensor 2 to 10",
         1,
         kOpChangeSensorAddress,
         [](auto& e, auto& p) { return e.RequestChangeSensorAddress(1, 1, 10, p); },
         {Mailbox(kCmdChangeSensorAddress, 2, 10)}},
        {"remove sensor 10",
         1,
         kOpRemoveSensor,
         [](auto& e, auto& p) { return e.RequestRemoveSensor(1, 9, p); },
         {Mailbox(kCmdRemoveSensor, 10, 0)}},
        {"sensor record into slot 5, 64 bytes",
         1,
         kOpWriteSensorRecord,
         [&](auto& e, auto& p) { return e.RequestWriteSensorRecord(1, 5, sensor, p); },
         {Written(0x1005, &sensor, kSensorRecordSize64)}},
        {"relay record into index 6",
         1,
         kOpWriteRelayRecord,
         [&](auto& e, auto& p) { return e.RequestWriteRelayRecord(1, 6, relay, p); },
         {Written(0x1086, &relay, sizeof relay)}},
        {"move relay 7 to 12",
         1,
         kOpChangeRelayAddress,
         [](auto& e, auto& p) { return e.RequestChangeRelayAddress(1, 6, 12, p); },
         {Mailbox(kCmdChangeRelayAddress, 7, 12)}},
        {"remove relay 12",
         1,
         kOpRemoveRelay,
         [](auto& e, auto& p) { return e.RequestRemoveRelay(1, 11, p); },
         {Mailbox(kCmdRemoveRelay, 12, 0)}},
        {"insert sensor 64 (number 65)",
         1,
         kOpInsertSensor,
         [&](auto& e, auto& p) { return e.RequestInsertSensor(1, 64, sensor, p); },
         {Written(0x3204, &sensor, kSensorRecordSize64), Mailbox(kCmdInsertSensor, 65, 0)}},
        {"insert relay 40",
         1,
         kOpInsertRelay,
         [&](auto& e, auto& p) { return e.RequestInsertRelay(1, 40, relay, p); },
         {Written(0x3206, &relay, sizeof relay), Mailbox(kCmdInsertRelay, 40, 0)}},
        {"reassign bus device 5 to 20",
         1,
         kOpReassignFoundDevice,
         [](auto& e, auto& p) { return e.RequestReassignFoundDevice(1, 5, 20, p); },
         {Mailbox(kCmdReaddressFoundDevice, 5, 20)}},
        {"reset relays",
         1,
         kOpResetRelays,
         [](auto& e, auto& p) { return e.RequestResetRelays(1, p); },
         {Mailbox(kCmdResetRelays, 0, 0)}},
        {"new network keeping links, 64-sensor model",
         1,
         kOpNewNetwork,
         [](auto& e, auto& p) { return e.RequestNewNetwork(1, true, p); },
         {Mailbox(kCmdNewNetwork, 0, 0)}},
        {"search sensors",
         1,
         kOpSearchDevices,
         [](auto& e, auto& p) { return e.RequestSearchDevices(1, true, p); },
         {Mailbox(kCmdSearchSensors, 0, 0)}},
        {"search relays",
         1,
         kOpSearchDevices,
         [](auto& e, auto& p) { return e.RequestSearchDevices(1, false, p); },
         {Mailbox(kCmdSearchRelays, 0, 0)}},
        {"read found sensors 9 and 20",
         1,
         kOpReadFoundDevices,
         [&](auto& e, auto& p) { return e.RequestReadFoundDevices(1, true, foundSensors, p); },
         {Mailbox(kCmdReadFoundSensor, 9, 0), Mailbox(kCmdReadFoundSensor, 20, 0)}},
        {"read found relay 40",
         1,
         kOpReadFoundDevices,
         [&](auto& e, auto& p) { return e.RequestReadFoundDevices(1, false, foundRelays, p); },
         {Mailbox(kCmdReadFoundRelay, 40, 0)}},
        {"clear threshold and measurement journals",
         1,
         kOpClearJournals,
         [](auto& e, auto& p) { return e.RequestClearJournals(1, false, true, true, p); },
         {Mailbox(kCmdClearJournals, 0, kClearThresholdJournal | kClearMeasurementJournal)}},
        {"clear relays and links",
         1,
         kOpClearLists,
         [](auto& e, auto& p) { return e.RequestClearLists(1, false, true, false, true, p); },
         {Mailbox(kCmdClearLists, 0, kClearRelays | kClearLinks)}},
        {"new network keeping links, 8-sensor model",
         2,
         kOpNewNetwork,
         [](auto& e, auto& p) { return e.RequestNewNetwork(2, true, p); },
         {Mailbox(kCmdNewNetworkKeepLinks, 0, 0)}},
        {"new network, 8-sensor model",
         2,
         kOpNewNetwork,
         [](auto& e, auto& p) { return e.RequestNewNetwork(2, false, p); },
         {Mailbox(kCmdNewNetwork, 0, 0)}},
        {"sensor record into slot 3, 68 bytes",
         2,
         kOpWriteSensorRecord,
         [&](auto& e, auto& p) { return e.RequestWriteSensorRecord(2, 3, sensor68, p); },
         {Written(0x1003, &sensor68, kSensorRecordSize68)}},
        {"start the stopped measurement",
         2,
         kOpToggleMeasurement,
         [](auto& e, auto& p) { return e.RequestToggleMeasurement(2, p); },
         {Written(0x3200, {0x01, 0x00})}},
        {"set the clock",
         2,
         kOpSetClock,
         [](auto& e, auto& p) { return e.RequestSetClock(2, 0x6B4A1C2D, p); },
         {Written(0x0800, {0x1C, 0x2D, 0x6B, 0x4A})}},
        {"change the password, then log out with the new one",
         2,
         kOpSetNetworkPassword,
         [&](auto& e, auto& p) {
             // By the time of the logout the controller already holds the new password, so the
             // engine has to switch to it between the two writes.
             return e.RequestSetNetworkPassword(2, newPassword, sizeof newPassword, p);
         },
         {Written(0x3100, {'5', '6', '7', '8', '9', 0, 0, 0})},
         "56789"},
    };

    // Controller 2 is stopped, so that toggling it writes a start.
    Sim(2).running = false;
    // The toggle takes its direction from the image, so polling must have read the stopped state
    // before the request is made.
    RunFor(6000);
    ASSERT_FALSE(Image(2).data.measurementRunning);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.Clear();
        mark = frames->frames.size();
        ASSERT_TRUE(c.request(engine, password));
        RunOperation(c.address);
        EXPECT_EQ(Completion(c.address), "Completed(" + std::to_string(c.address) + "," +
                                             std::to_string(c.op * 10 + 1) + ")");
        std::vector<std::string> writes;
        for (size_t i = mark; i < frames->frames.size(); ++i) {
            const std::vector<uint8_t>& f = frames->frames[i];
            // The log also holds polling and the other controller's traffic; only function-16
            // writes to this controller are compared.
            if (f[0] == c.address && f[1] == 0x10) {
                writes.push_back(WrittenBlock(f));
            }
        }
        std::vector<std::string> expected = {Access(true, "1234")};
        expected.insert(expected.end(), c.writes.begin(), c.writes.end());
        expected.push_back(Access(false, c.logoutPassword));
        // The lists must match in length and order, so a write sent twice fails as surely as one
        // that is missing.
        EXPECT_EQ(writes, expected);
        EXPECT_EQ(events.Count("PasswordAccepted(" + std::to_string(c.address) + ")"), 2);
    }
}

TEST_F(DeviceOperationsTest, ChangedAddressesAndRemovalsShowInTheImageAtOnce) {
    ASSERT_TRUE(engine.RequestChangeSensorAddress(1, 1, 10, password));
    RunOperation();
    EXPECT_EQ(Completion(), "Completed(1,81)");
    // No time is run after the completion: the image has to show the move already. Bus address 10
    // belongs to slot 9, so slot 1 is now empty.
    EXPECT_TRUE(Image(1).data.sensors[1].IsEmpty());
    EXPECT_EQ(std::string(Image(1).data.sensors[9].name, 5), "H2S-1");
    EXPECT_GT(events.Count("SensorTableChanged(1)"), 0);

    events.Clear();
    ASSERT_TRUE(engine.RequestRemoveRelay(1, 6, password));  // relay 7
    RunOperation();
    EXPECT_EQ(Completion(), "Completed(1,111)");
    const ControllerData& d = Image(1).data;
    EXPECT_TRUE(d.relays[6].IsEmpty());
    // The sensor's first threshold uses relay 1 and keeps it. The second threshold and the fault
    // link named relay 7, and both fall to none along with the relay.
    EXPECT_EQ(d.sensors[0].Threshold1Relay(), 1u);
    EXPECT_EQ(d.sensors[0].Threshold2Relay(), kNoRelay);
    EXPECT_EQ(d.sensors[0].FaultRelay(), kNoRelay);
    EXPECT_EQ(events.Count("RelayTableChanged(1)"), 1);
}

TEST_F(DeviceOperationsTest, ClearListsFollowsItsFlags) {
    // The flags stand for sensors, relays, passive sensors and links, in that order. Here the last
    // two are set, so active sensors and relays must survive.
    ASSERT_TRUE(engine.RequestClearLists(1, false, false, true, true, password));
    RunOperation();
    EXPECT_EQ(Completion(), "Completed(1,121)");
    const ControllerData& d = Image(1).data;
    EXPECT_TRUE(d.sensors[2].IsEmpty());  // the passive one
    EXPECT_FALSE(d.sensors[0].IsEmpty());
    // A link to no relay has its bits all set. The mask compares the low 30 bits and leaves the
    // top two out.
    EXPECT_EQ(d.sensors[0].relayLinks & 0x3FFFFFFF, 0x3FFFFFFFu);  // every link none
    EXPECT_FALSE(d.relays[0].IsEmpty());
}

TEST_F(DeviceOperationsTest, ClearingJournalsFreesThemAndRereadsThePointers) {
    ASSERT_GT(Image(1).data.eventJournal.EntryCount(), 0u);
    // Only the event journal is named; the threshold journal is checked below to have kept its
    // entries and raised no event.
    ASSERT_TRUE(engine.RequestClearJournals(1, true, false, false, password));
    RunOperation();
    EXPECT_EQ(Completion(), "Completed(1,211)");
    EXPECT_EQ(events.Count("EventJournalChanged(1)"), 1);
    EXPECT_EQ(events.Count("ThresholdJournalChanged(1)"), 0);
    EXPECT_EQ(Image(1).data.eventJournal.EntryCount(), 0u);
    // Dropping this flag is what makes polling read the journal pointers again. Until then the
    // count is 0; after the read it is 1024.
    EXPECT_FALSE(Image(1).data.journalInfoRead);
    EXPECT_GT(Image(1).data.thresholdJournal.EntryCount(), 0u);
    RunFor(3000);
    EXPECT_TRUE(Image(1).data.journalInfoRead);
    EXPECT_EQ(Image(1).data.eventJournal.EntryCount(), 1024u);
}

TEST_F(DeviceOperationsTest, RequestsAreRefusedWhenTheyCannotBeTaken) {
    EXPECT_FALSE(engine.RequestResetRelays(77, password));  // no such controller
    ASSERT_TRUE(engine.RequestResetRelays(1, password));
    // A copy, so that it can show whether the refused request below touched the parameters of the
    // pending one.
    OperationState before = Operation(1);
    EXPECT_FALSE(engine.RequestToggleMeasurement(1, password));  // one at a time
    EXPECT_EQ(engine.PendingOperation(1), kOpResetRelays);
    EXPECT_EQ(Operation(1).operationParam, before.operationParam);
    RunOperation();

    plant.Find(2)->Faults().silent = true;
    ASSERT_TRUE(RunUntil("Lost(2)", 60000));
    plant.Find(2)->Faults().silent = false;
    // The controller would answer again by now, but the engine has not yet seen it come back, and
    // that is what decides. After the next Ready the same request is accepted.
    EXPECT_FALSE(engine.RequestResetRelays(2, password));  // not link-up
    ASSERT_TRUE(RunUntil("Ready(2)", 60000));
    EXPECT_TRUE(engine.RequestResetRelays(2, password));
}

TEST_F(DeviceOperationsTest, AWrongPasswordEndsWithoutACompletion) {
    // A refused login ends the operation at once: the command is not sent, and no logout follows
    // because there was no login to close.
    ASSERT_TRUE(engine.RequestResetRelays(1, ControllerModbusMaster::MakePasswordBytes("9999")));
    RunOperation();
    EXPECT_EQ(events.Count("InvalidPassword(1)"), 1);
    EXPECT_EQ(Completion(), "none");
    EXPECT_EQ(OperationWire(),
              std::vector<std::string>{"W 090E"});  // nothing after the refused login
}

TEST_F(DeviceOperationsTest, BusyAnswersRepeatOrEndTheOperation) {
    // Exception 5 makes the engine send the same request again, and the operation then succeeds.
    plant.Find(1)->Faults().busyCode = 5;
    plant.Find(1)->Faults().busyAnswers = 1;  // the login is acknowledged, not carried out
    ASSERT_TRUE(engine.RequestResetRelays(1, password));
    RunOperation();
    EXPECT_EQ(Completion(), "Completed(1,131)");
    std::vector<std::string> wire = OperationWire();
    ASSERT_GE(wire.size(), 2u);
    EXPECT_EQ(wire[1], "W 090E");  // sent again

    // Cleared because Completion returns the first match, which would still be the one from the
    // run above.
    events.Clear();
    // Exception 6 is not repeated: the operation ends, and its completion reports failure.
    plant.Find(1)->Faults().busyCode = 6;
    plant.Find(1)->Faults().busyAnswers = 1;
    ASSERT_TRUE(engine.RequestResetRelays(1, password));
    RunOperation();
    EXPECT_EQ(Completion(), "Completed(1,130)");
}

TEST_F(DeviceOperationsTest, ALinkErrorDropsTheOperationSilently) {
    ASSERT_TRUE(engine.RequestResetRelays(1, password));
    // The request was accepted while the link was up, so the silence meets an operation already
    // pending. It ends with the loss of the link, which is announced in place of a completion.
    plant.Find(1)->Faults().silent = true;
    RunOperation();
    EXPECT_EQ(Completion(), "none");
    EXPECT_EQ(events.Count("Lost(1)"), 1);
    EXPECT_FALSE(Image(1).linkUp);
}

TEST_F(DeviceOperationsTest, StoppingMeasurementShowsStoppingUntilTheNextStatusRead) {
    ASSERT_TRUE(Image(1).data.measurementRunning);
    ASSERT_TRUE(engine.RequestToggleMeasurement(1, password));
    // The direction is fixed when the request is made, from the running state in the image.
    EXPECT_EQ(Operation(1).operationParam, 0u);  // stop
    RunOperation();
    EXPECT_EQ(Completion(), "Completed(1,11)");
    // The controller may take time to stop, so the image keeps running set and marks stopping
    // beside it. Clearing running here would claim a stop that no status read has confirmed.
    EXPECT_TRUE(Image(1).data.measurementRunning);
    EXPECT_TRUE(Image(1).data.measurementStopping);
    EXPECT_EQ(events.Count("DataRefreshed(1)"), 1);
    EXPECT_FALSE(Sim(1).running && !Sim(1).stopping);  // the controller got the stop
}

TEST_F(DeviceOperationsTest, SearchReportsProgressAndFindsTheDevices) {
    ASSERT_TRUE(engine.RequestSearchDevices(1, true, password));
    RunOperation();
    EXPECT_EQ(Completion(), "Completed(1,151)");
    EXPECT_GT(events.Count("DevicesSearched(1,1)"), 0);
    // The result is a bitmap by bus address: 5 is bit 5 of byte 0, and 9 is bit 1 of byte 1.
    EXPECT_EQ(events.searched[0], 1u << 5);
    EXPECT_EQ(events.searched[1], 1u << 1);  // bus address 9
    bool progressed = false;
    for (const std::string& e : events.events) {
        // Progress events carry the operation number in their name, 15 for the search. Only their
        // presence is checked, since the values depend on when the status is read.
        progressed |= e.rfind("Progress15(1,", 0) == 0;
    }
    EXPECT_TRUE(progressed);
}

TEST_F(DeviceOperationsTest, ACancelledSearchAbortsUntilTheControllerStops) {
    ASSERT_TRUE(engine.RequestSearchDevices(1, true, password));
    // Four requests on the wire put the cancel in the middle of the operation and not before its
    // start. The tick limit ends the loop if they never come.
    for (int i = 0; i < 200 && Wire(mark).size() < 4; ++i) {
        Tick();
    }
    ASSERT_TRUE(engine.CancelSearchDevices(1));
    EXPECT_FALSE(engine.CancelReadFoundDevices(1));  // not that operation
    RunOperation();
    EXPECT_EQ(events.Count("Cancelled(1,15)"), 1);
    // A cancelled search still logs out and completes, but as failed and without a list of
    // devices.
    EXPECT_EQ(Completion(), "Completed(1,150)");
    EXPECT_EQ(events.Count("DevicesSearched(1,1)"), 0);
    int aborts = 0;
    for (const std::vector<uint8_t>& f : frames->frames) {
        // Byte 7 is the low byte of the command code, since mailbox words go low byte first.
        // Register 3202 is split over bytes 2 and 3.
        aborts += f[1] == 0x10 && f[2] == 0x32 && f[3] == 0x02 && f[7] == kCmdAbortSearch ? 1 : 0;
    }
    // The abort may be sent more than once before the controller stops, so only a minimum is
    // required.
    EXPECT_GE(aborts, 1);
}

TEST_F(DeviceOperationsTest, ReadingFoundDevicesReportsEachWithProgress) {
    std::array<uint8_t, kFoundBitmapSize> bitmap{};
    bitmap[0] = 1u << 5;
    bitmap[1] = 1u << 1;  // 9
    ASSERT_TRUE(engine.RequestReadFoundDevices(1, true, bitmap, password));
    RunOperation();
    std::vector<std::string> reports;
    for (const std::string& e : events.events) {
        // Polling raises events of its own in between, so only the kinds this operation reports
        // are kept before the order is compared.
        if (e.rfind("Found", 0) == 0 || e.rfind("Progress16", 0) == 0 ||
            e.rfind("Completed", 0) == 0) {
            reports.push_back(e);
        }
    }
    // Each device is reported first and its progress after it, counted from zero: 0 * 100 / 2 is 0
    // and 1 * 100 / 2 is 50. The end is shown by the completion and not by a progress of 100.
    EXPECT_EQ(reports,
              (std::vector<std::string>{"FoundSensor(1,5)", "Progress16(1,0)", "FoundSensor(1,9)",
                                        "Progress16(1,50)", "Completed(1,161)"}));
}

TEST_F(DeviceOperationsTest, CancelWhileReadingTheSecondDeviceReportsNothingOfIt) {
    std::array<uint8_t, kFoundBitmapSize> bitmap{};
    bitmap[0] = 1u << 5;
    bitmap[1] = 1u << 1;
    ASSERT_TRUE(engine.RequestReadFoundDevices(1, true, bitmap, password));
    // This progress follows the report of the first device, so the cancel falls into the reading
    // of the second.
    ASSERT_TRUE(RunUntil("Progress16(1,0)", 60000));
    ASSERT_TRUE(engine.CancelReadFoundDevices(1));
    RunOperation();
    EXPECT_EQ(events.Count("FoundSensor(1,9)"), 0);
    EXPECT_EQ(events.Count("Cancelled(1,16)"), 1);
    EXPECT_EQ(Completion(), "Completed(1,160)");
}

TEST_F(DeviceOperationsTest, ACancelCrossingTheControllersAbortIsAnnouncedOnce) {
    // One exchange per step, as on a slow line.
    engine.StopPolling();
    Attach({1, 2}, false, 9600);
    ASSERT_TRUE(RunUntil("Ready(1)"));
    ASSERT_TRUE(RunUntil("Ready(2)"));
    events.Clear();
    // The new attachment has polled both controllers up again, so the mark is moved past that
    // traffic.
    mark = frames->frames.size();
    std::array<uint8_t, kFoundBitmapSize> bitmap{};
    bitmap[0] = 1u << 5;
    ASSERT_TRUE(engine.RequestReadFoundDevices(1, true, bitmap, password));
    // True once the read command itself is in the log. The login alone is not enough, because the
    // command state changed below must belong to a command already taken.
    const auto commandSent = [&] {
        for (size_t i = mark; i < frames->frames.size(); ++i) {
            const std::vector<uint8_t>& f = frames->frames[i];
            if (f[1] == 0x10 && f[2] == 0x32 && f[3] == 0x02 && f[7] == kCmdReadFoundSensor) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(stepper.RunUntil(commandSent, 60000));
    // The controller gives the command up, and the operator's cancel comes in just after the
    // status read that said so.
    Sim(1).command.running = false;
    // Written straight into the simulated controller, so that the engine learns of the abort from
    // its next status read and not from a request of its own.
    Sim(1).command.state = CommandStatus::kAborted;
    Sim(1).command.value = 0;
    ASSERT_TRUE(RunUntil("Cancelled(1,16)", 60000));
    // The result is not checked, because either answer will do; what counts is that no second
    // announcement follows.
    engine.CancelReadFoundDevices(1);
    RunOperation();
    EXPECT_EQ(events.Count("Cancelled(1,16)"), 1);
    EXPECT_EQ(events.Count("FoundSensor(1,5)"), 0);
    EXPECT_EQ(Completion(), "Completed(1,160)");
}

TEST_F(DeviceOperationsTest, ARequestMadeWhileACompletionIsAnnouncedRunsWithItsOwnParameters) {
    bool accepted = false;
    events.onCompleted = [&](uint8_t address, int op, bool) {
        // The removal's completion calls this handler as well. Without the condition it would ask
        // for another removal each time.
        if (op == kOpChangeSensorAddress) {
            accepted = engine.RequestRemoveSensor(address, 0, password);
        }
    };
    ASSERT_TRUE(engine.RequestChangeSensorAddress(1, 1, 10, password));
    // One call covers both operations: the second is pending by the time the first has been
    // announced, so the loop does not stop between them.
    RunOperation();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(events.Count("Completed(1,81)"), 1);
    EXPECT_EQ(events.Count("Completed(1,91)"), 1);
    // The move went from slot 1 to 9 and the removal took slot 0. Had the engine mixed the two
    // sets of parameters or cleared the new request after the announcement, one of these slots
    // would be wrong.
    const ControllerData& d = Image(1).data;
    EXPECT_TRUE(d.sensors[0].IsEmpty());
    EXPECT_TRUE(d.sensors[1].IsEmpty());
    EXPECT_EQ(std::string(d.sensors[9].name, 5), "H2S-1");
    EXPECT_TRUE(d.sensors[63].IsEmpty());
    EXPECT_TRUE(Sim(1).sensors[0].record.IsEmpty());  // the removal reached the controller
    EXPECT_FALSE(Sim(1).sensors[9].record.IsEmpty());
}

TEST_F(DeviceOperationsTest, RequestsNamingNoDeviceAreRefused) {
    std::array<uint8_t, kFoundBitmapSize> none{};
    std::array<uint8_t, kFoundBitmapSize> busZero{};
    busZero[0] = 1;  // bus address 0 is never read
    // Each row breaks one bound: slots run from 0 to 63 and relay indexes from 0 to 246, and a
    // bitmap must name at least one address above 0.
    const struct {
        const char* name;
        std::function<bool(ControllersPollEngine&, const PasswordBytes&)> request;
    } cases[] = {
        {"passive, slot -1",
         [](auto& e, auto& p) { return e.RequestToggleSensorPassive(1, -1, p); }},
        {"passive, slot 64",
         [](auto& e, auto& p) { return e.RequestToggleSensorPassive(1, 64, p); }},
        {"sensor address, slot -1",
         [](auto& e, auto& p) { return e.RequestChangeSensorAddress(1, -1, 10, p); }},
        {"sensor address, slot 64",
         [](auto& e, auto& p) { return e.RequestChangeSensorAddress(1, 64, 10, p); }},
        {"remove sensor, slot -1",
         [](auto& e, auto& p) { return e.RequestRemoveSensor(1, -1, p); }},
        {"calibrate, slot -1",
         [](auto& e, auto& p) { return e.RequestCalibrateSensor(1, -1, 25, p); }},
        {"relay address, index -1",
         [](auto& e, auto& p) { return e.RequestChangeRelayAddress(1, -1, 12, p); }},
        {"relay address, index 247",
         [](auto& e, auto& p) { return e.RequestChangeRelayAddress(1, 247, 12, p); }},
        {"remove relay, index -1", [](auto& e, auto& p) { return e.RequestRemoveRelay(1, -1, p); }},
        {"found devices, none",
         [&](auto& e, auto& p) { return e.RequestReadFoundDevices(1, true, none, p); }},
        {"found devices, bus address 0",
         [&](auto& e, auto& p) { return e.RequestReadFoundDevices(1, false, busZero, p); }},
    };
    // A successful operation first, so that a stale result would show.
    ASSERT_TRUE(engine.RequestResetRelays(1, password));
    RunOperation();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.Clear();
        mark = frames->frames.size();
        // The refusal has to come from the request itself. Nothing may be left pending, and the
        // time run below shows that no login goes out later.
        EXPECT_FALSE(c.request(engine, password));
        EXPECT_EQ(engine.PendingOperation(1), kOpNone);
        RunFor(2000);
        EXPECT_EQ(Completion(), "none");
        EXPECT_EQ(OperationWire(), std::vector<std::string>{});
    }
}

TEST_F(DeviceOperationsTest, OperationsOnTwoControllersInterleave) {
    ASSERT_TRUE(engine.RequestResetRelays(1, password));
    ASSERT_TRUE(engine.RequestResetRelays(2, password));
    // Both operations advance during this call; the next one only waits for whatever is left of
    // the second.
    RunOperation(1);
    RunOperation(2);
    std::vector<std::string> wire = Wire(mark, true);
    ASSERT_GE(wire.size(), 4u);
    // Both logins come before either command, so neither controller waits for the other's
    // operation to end.
    EXPECT_EQ(std::vector<std::string>(wire.begin(), wire.begin() + 4),
              (std::vector<std::string>{"1:W 090E", "2:W 090E", "1:W 3202", "2:W 3202"}));
    EXPECT_EQ(Completion(1), "Completed(1,131)");
    EXPECT_EQ(Completion(2), "Completed(2,131)");
}

}  // namespace
}  // namespace tavrin::test
