/*
 * Covers putting devices found on a controller's bus into its tables, first as plain logic and
 * then against the simulated plant. NeedsNewSensorNumber decides whether a found sensor can keep
 * its number, and DeviceInsertion hands out the devices one by one, taking the outcome of each
 * before it gives the next. The plant tests follow the whole path: search, read the found records,
 * build the lists, renumber a clashing sensor if wanted, insert, then wait until the Engine's
 * snapshots show the result.
 */
#include "engine/device_insertion.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/network_exploration.h"
#include "engine_fixture.h"

namespace tavrin {
namespace {

// Only the serial is meaningful in these records; the other bytes stay 0xFF. The tests use it to
// recognise a record after it has passed through the insertion.
SensorRecord SensorWithSerial(const char* serial) {
    SensorRecord record;
    std::memset(&record, 0xFF, sizeof record);
    StoreFieldText(record.serial, serial);
    return record;
}

RelayRecord RelayWithSerial(const char* serial) {
    RelayRecord record;
    std::memset(&record, 0xFF, sizeof record);
    StoreFieldText(record.serial, serial);
    return record;
}

struct NumberCase {
    const char* what;
    ExplorationMode mode;
    uint8_t number;
    bool slotTaken;  // the number's slot holds a sensor (any serial)
    bool needsNew;
};

class NeedsNewSensorNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(NeedsNewSensorNumberTest, OnlyANumberItCanBeInsertedUnderIsKept) {
    const NumberCase& c = GetParam();
    SensorTable table;
    // A table filled with 0xFF bytes counts as having no sensors, which is what the "free slot"
    // case relies on.
    std::memset(table.data(), 0xFF, sizeof table);
    const int slot = SlotOfSensorNumber(c.number);
    // SlotOfSensorNumber can give a negative result for a number that has no slot. Cast to size_t,
    // it would index far outside the table.
    if (c.slotTaken && slot >= 0) {
        table[static_cast<size_t>(slot)] = SensorWithSerial("OTHER");
    }
    EXPECT_EQ(NeedsNewSensorNumber(c.mode, c.number, table), c.needsNew) << c.what;
}

// In kAddDevices mode a held slot forces a new number, while both new-network modes ignore the
// table: number 17 with its slot held gives true in the first and false in the others. Numbers
// without a slot (0, 64, 66) need a new one even though nothing holds them.
INSTANTIATE_TEST_SUITE_P(
    Cases, NeedsNewSensorNumberTest,
    testing::Values(
        NumberCase{"free slot", ExplorationMode::kAddDevices, 42, false, false},
        NumberCase{"slot held by another sensor", ExplorationMode::kAddDevices, 17, true, true},
        NumberCase{"number 65 held", ExplorationMode::kAddDevices, 65, true, true},
        NumberCase{"number 64 is no slot", ExplorationMode::kAddDevices, 64, false, true},
        NumberCase{"number 0", ExplorationMode::kNewNetwork, 0, false, true},
        NumberCase{"above 65", ExplorationMode::kNewNetworkKeepSettings, 66, false, true},
        // A new network's table starts empty, whatever a stale copy still shows.
        NumberCase{"new network", ExplorationMode::kNewNetwork, 17, true, false},
        NumberCase{"new network keeping settings", ExplorationMode::kNewNetworkKeepSettings, 17,
                   true, false}));

// Two sensors and one relay are the smallest set that shows a halfway progress value and the
// change from sensors to relays.
DeviceInsertion ThreeDevices() {
    return DeviceInsertion({{5, SensorWithSerial("S5")}, {6, SensorWithSerial("S6")}},
                           {{200, RelayWithSerial("R200")}});
}

// Progress counts the finished devices of the kind now being inserted: 0 of 2 sensors is 0, 1 of 2
// is 50, 2 of 2 is 100. Handing out the relay starts a new count, 0 of 1. Next gives nothing while
// a device is pending, so each Next must be paired with a Completed before the following one.
TEST(DeviceInsertion, HandsOutSensorsThenRelaysOneAtATime) {
    DeviceInsertion insertion = ThreeDevices();
    auto first = insertion.Next();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->sensor);
    EXPECT_EQ(first->number, 5);
    EXPECT_EQ(FieldText(first->sensorRecord.serial), "S5");
    EXPECT_FALSE(insertion.Next());  // the first is still pending
    EXPECT_EQ(insertion.Progress(), 0);
    insertion.Completed(true);
    EXPECT_EQ(insertion.Progress(), 50);

    auto second = insertion.Next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->number, 6);
    insertion.Completed(true);
    EXPECT_EQ(insertion.Progress(), 100);

    auto relay = insertion.Next();
    ASSERT_TRUE(relay);
    EXPECT_FALSE(relay->sensor);
    EXPECT_EQ(relay->number, 200);
    EXPECT_EQ(FieldText(relay->relayRecord.serial), "R200");
    EXPECT_EQ(insertion.Progress(), 0);  // the relays' share
    insertion.Completed(true);
    EXPECT_FALSE(insertion.Next());
    EXPECT_EQ(insertion.InsertedSensors(), (std::vector<uint8_t>{5, 6}));
    EXPECT_EQ(insertion.InsertedRelays(), std::vector<uint8_t>{200});
}

TEST(DeviceInsertion, ARefusedDeviceLeavesTheOthersToGoIn) {
    DeviceInsertion insertion = ThreeDevices();
    ASSERT_TRUE(insertion.Next());
    insertion.Completed(false);
    // A refused device counts as finished, so progress moves to 50 just as it does after a
    // success.
    EXPECT_EQ(insertion.Progress(), 50);
    ASSERT_TRUE(insertion.Next());
    insertion.Completed(true);
    ASSERT_TRUE(insertion.Next());
    insertion.Completed(false);
    EXPECT_FALSE(insertion.Next());
    EXPECT_EQ(insertion.InsertedSensors(), std::vector<uint8_t>{6});
    EXPECT_EQ(insertion.FailedSensors(), std::vector<uint8_t>{5});
    EXPECT_TRUE(insertion.InsertedRelays().empty());
    EXPECT_EQ(insertion.FailedRelays(), std::vector<uint8_t>{200});
}

// Abort cannot call back a request already sent, so the pending device stays pending until
// Completed files it as inserted or failed. The second sensor and the relay are never handed out
// and so appear in neither list.
TEST(DeviceInsertion, AfterAbortThePendingOutcomeCountsAndNothingMoreIsSent) {
    for (bool inserted : {true, false}) {
        SCOPED_TRACE(inserted ? "pending insert succeeded" : "pending insert failed");
        DeviceInsertion insertion = ThreeDevices();
        ASSERT_TRUE(insertion.Next());
        insertion.Abort();
        EXPECT_TRUE(insertion.IsPending());
        insertion.Completed(inserted);
        EXPECT_FALSE(insertion.Next());
        EXPECT_EQ(insertion.InsertedSensors().size(), inserted ? 1u : 0u);
        EXPECT_EQ(insertion.FailedSensors().size(), inserted ? 0u : 1u);
        EXPECT_TRUE(insertion.InsertedRelays().empty());
    }
}

// The demo plant's first controller: sensors wait on its bus at 17 (the number of installed
// sensor 17, another serial) and 42, and a relay at 200.
class DemoPlantInsertionTest : public test::EngineTest {
protected:
    static constexpr uint8_t kAddress = 1;

    void SetUp() override {
        // The base SetUp registers the window for notifications. Without it Outcome would wait for
        // a NOTIFY_OPERATION_DONE that is never posted.
        EngineTest::SetUp();
        LoadPlant(SimDefaultScenarioText());
        Start({{kAddress, "", "1234", 0, 502}});
        ASSERT_TRUE(RunUntil([&] { return engine.Snapshot(kAddress).IsControllerReady(); }));
        RunFor(30000);  // the tables read
    }

    // Runs one operation to its outcome.
    bool Outcome(const std::function<bool()>& send) {
        // Messages from earlier operations are dropped before sending, or an old
        // NOTIFY_OPERATION_DONE would be taken for the outcome of this one.
        TakeMessages();
        if (!send()) {
            ADD_FAILURE() << "request refused";
            return false;
        }
        // The notification's wParam carries the result, with zero meaning failure. A refused
        // operation therefore returns false without failing the test, while a request that could
        // not be sent or a timeout of 120 simulated seconds does fail it.
        uintptr_t outcome = 0;
        const bool done = RunUntil(
            [&] {
                for (const auto& m : poster.Messages()) {
                    if (m.id == NOTIFY_OPERATION_DONE) {
                        outcome = m.wParam;
                        return true;
                    }
                }
                return false;
            },
            120000);
        EXPECT_TRUE(done);
        return done && outcome != 0;
    }

    // What the exploration finds and which of it is new, as the dialog analyses it.
    void Explore() {
        // Inside this loop `sensors` is the flag, which hides the member vector of the same name;
        // after the loop the name means the vector again. The order within a pass matters: the
        // search must finish before its list is fetched, and that list says which records to read.
        for (bool sensors : {true, false}) {
            ASSERT_TRUE(Outcome(
                [&] { return engine.Poll().RequestSearchDevices(kAddress, sensors, password); }));
            std::vector<uint8_t>& found = sensors ? foundSensors : foundRelays;
            ASSERT_TRUE(engine.GetFoundDevices(kAddress, sensors, found));
            ASSERT_TRUE(
                Outcome([&] { return engine.RequestReadFoundDevices(kAddress, sensors, found); }));
        }
        ASSERT_EQ(foundSensors, (std::vector<uint8_t>{17, 42}));
        ASSERT_EQ(foundRelays, std::vector<uint8_t>{200});
        FoundSensorRecords sensorRecords;
        FoundRelayRecords relayRecords;
        ASSERT_TRUE(engine.GetFoundSensorRecords(kAddress, sensorRecords));
        ASSERT_TRUE(engine.GetFoundRelayRecords(kAddress, relayRecords));
        table = ReadSensorTable(engine.Snapshot(kAddress));
        sensors = BuildSensorsToInsert(ExplorationMode::kAddDevices, foundSensors, sensorRecords,
                                       table, table);
        relays = BuildRelaysToInsert(foundRelays, relayRecords,
                                     ReadRelayTable(engine.Snapshot(kAddress)));
        ASSERT_EQ(sensors.size(), 2u);
        ASSERT_EQ(relays.size(), 1u);
    }

    // Sends every device the insertion hands out and gives it the controller's outcome.
    void Insert(DeviceInsertion& insertion) {
        // Completed gets the outcome before the loop asks for the next device, as Next would
        // otherwise return nothing and end the loop early.
        while (auto next = insertion.Next()) {
            insertion.Completed(Outcome([&] {
                return next->sensor ? engine.Poll().RequestInsertSensor(
                                          kAddress, next->number, next->sensorRecord, password)
                                    : engine.Poll().RequestInsertRelay(kAddress, next->number,
                                                                       next->relayRecord, password);
            }));
        }
    }

    // Takes a slot, not a sensor number: 16 is sensor 17 and 41 is sensor 42. A slot with no
    // record gives an empty string, so it can be polled while the tables are still being read.
    std::string SerialAt(int slot) {
        SensorRecord record;
        return engine.Snapshot(kAddress).GetSensorRecord(slot, record) ? FieldText(record.serial)
                                                                       : "";
    }

    const PasswordBytes password = ControllerModbusMaster::MakePasswordBytes("1234");
    std::vector<uint8_t> foundSensors, foundRelays;
    SensorTable table{};
    std::vector<SensorToInsert> sensors;
    std::vector<RelayToInsert> relays;
};

TEST_F(DemoPlantInsertionTest, TheClashingSensorMovesToAFreeNumberAndAllGoIn) {
    Explore();
    EXPECT_TRUE(NeedsNewSensorNumber(ExplorationMode::kAddDevices, sensors[0].address, table));
    EXPECT_FALSE(NeedsNewSensorNumber(ExplorationMode::kAddDevices, sensors[1].address, table));
    const std::string installed17 = SerialAt(16);

    // A number free in the table may still belong to a device waiting on the bus, such as 42, so
    // the found numbers are passed as well.
    const uint8_t chosen = FreeSensorNumbers(table, foundSensors).front();
    ASSERT_TRUE(Outcome(
        [&] { return engine.Poll().RequestReassignFoundDevice(kAddress, 17, chosen, password); }));
    // The list was built with the old number. Without this line the insert would still be sent for
    // 17, where the installed sensor sits.
    sensors[0].address = chosen;
    DeviceInsertion insertion(sensors, relays);
    Insert(insertion);

    EXPECT_EQ(insertion.InsertedSensors(), (std::vector<uint8_t>{chosen, 42}));
    EXPECT_EQ(insertion.InsertedRelays(), std::vector<uint8_t>{200});
    EXPECT_TRUE(insertion.FailedSensors().empty());
    // The operation's outcome can arrive before polling has read the changed tables, so the test
    // waits for the snapshot to catch up. Relay 200 is at index 199.
    ASSERT_TRUE(RunUntil([&] {
        return SerialAt(SlotOfSensorNumber(chosen)) == "N0100017" && SerialAt(41) == "N0100042" &&
               engine.Snapshot(kAddress).IsRelayInstalled(199);
    }));
    EXPECT_EQ(SerialAt(16), installed17);  // the installed sensor 17 is untouched
}

TEST_F(DemoPlantInsertionTest, ASensorRefusedAtATakenNumberLeavesTheOthersToGoIn) {
    Explore();
    // Explore leaves the first sensor at 17, which an installed sensor holds. The controller turns
    // it down through the operation's outcome, and Insert goes on with sensor 42 and relay 200.
    DeviceInsertion insertion(sensors, relays);  // 17 left at its clashing number
    Insert(insertion);

    EXPECT_EQ(insertion.FailedSensors(), std::vector<uint8_t>{17});
    EXPECT_EQ(insertion.InsertedSensors(), std::vector<uint8_t>{42});
    EXPECT_EQ(insertion.InsertedRelays(), std::vector<uint8_t>{200});
    ASSERT_TRUE(RunUntil([&] {
        return SerialAt(41) == "N0100042" && engine.Snapshot(kAddress).IsRelayInstalled(199);
    }));
}

}  // namespace
}  // namespace tavrin
