/*
 * Runs the controller's mailbox commands on small simulated plants and checks both the reported
 * status and the effect on the installed records, the bus devices and the journals. A command is
 * written after a login, takes simulated time and shows its result once the fake clock has moved
 * far enough. The table covers one command per row through RunCommand and a check function. The
 * single tests cover what needs several steps: timing, searches, aborts, inserting from a scratch
 * record and clearing journals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "sim_test_client.h"

namespace tavrin {
namespace {

using namespace simtest;

// These are the first value of the command status pair. The second depends on it: a percentage
// while in progress, and nonzero for success or 0 for failure once finished.
constexpr uint8_t kRunning = 0;
constexpr uint8_t kProgress = 1;
constexpr uint8_t kFinished = 2;
constexpr uint8_t kAborted = 3;

// Slots count from 0 here, while commands name a sensor by a number from 1, so slot 4 is sensor 5.
// The device lines put devices on the bus that are not installed, and these are what a search
// finds. Relay 3 is linked twice from slot 0 and relay 7 from two sensors, so the relay commands
// have several links to update.
const char* const kPlant64 =
    "controller address=1 model=64\n"
    "timing command-ms=400 search-ms=5000\n"
    "sensor slot=0 cas=630-08-0 relay1=3 relay2=7 fault-relay=3\n"
    "sensor slot=1 cas=7783-06-4 passive=1 relay1=7\n"
    "sensor slot=4 cas=74-82-8\n"
    "relay number=3\n"
    "relay number=7\n"
    "device kind=sensor bus=17 cas=7782-44-7 serial=NEW00017\n"
    "device kind=sensor bus=42 cas=630-08-0\n"
    "device kind=relay bus=200 serial=REL00200\n";

// A model 8 plant for the network commands, whose effect differs from that on model 64.
const char* const kPlant8 =
    "controller address=1 model=8\n"
    "sensor slot=0 cas=630-08-0 relay1=3\n"
    "relay number=3\n";

// Logs in, writes the command, lets its time pass and returns the final command status.
std::pair<uint8_t, uint8_t> RunCommand(PlantFixture& f, uint16_t code, uint16_t p1 = 0,
                                       uint16_t p2 = 0) {
    // EXPECT is used because the fatal ASSERT macros cannot stand in a function that returns a
    // value. After a failure here the run goes on and the returned status is likely to fail too.
    EXPECT_EQ(f.client.Login(1), 0);
    EXPECT_EQ(f.client.Command(1, code, p1, p2), 0);
    // Longer than both times set in kPlant64, 400 ms for a command and 5000 ms for a search, so
    // the status read next is the final one.
    f.clock.Advance(6000);
    return f.client.CommandStatus(1);
}

// Takes the index from 0: the effect of removing sensor 5 is seen at Sensor(f, 4).
const SensorRecord& Sensor(PlantFixture& f, int slot) {
    return f.controller->State().sensors[slot].record;
}
// Takes the index from 0 too, so relay 3 is Relay(f, 2).
const RelayRecord& Relay(PlantFixture& f, int index) {
    return f.controller->State().relays[index].record;
}

// A row gives the command with its two parameters, whether it should succeed, and a check that
// runs after it has finished.
struct CommandCase {
    const char* name;
    const char* plant;
    uint16_t code, p1, p2;
    bool succeeds;
    std::function<void(PlantFixture&)> check;
};

class SimCommands : public testing::TestWithParam<CommandCase> {};

TEST_P(SimCommands, FinishWithTheirEffect) {
    const CommandCase& c = GetParam();
    PlantFixture f{std::string(c.plant)};
    auto [state, value] = RunCommand(f, c.code, c.p1, c.p2);
    // A command that cannot be carried out still finishes; only the value tells failure from
    // success. Removing the missing sensor 9 gives kFinished with 0.
    EXPECT_EQ(state, kFinished);
    EXPECT_EQ(value != 0, c.succeeds);
    c.check(f);
}

// For rows where the status is the whole result. Leaving the check empty instead would throw when
// the test calls it.
void Nothing(PlantFixture&) {}

INSTANTIATE_TEST_SUITE_P(
    Table, SimCommands,
    testing::Values(
        CommandCase{"togglePassive", kPlant64, 1, 1, 0, true,
                    [](PlantFixture& f) { EXPECT_TRUE(Sensor(f, 0).IsPassive()); }},
        CommandCase{"togglePassiveBack", kPlant64, 1, 2, 0, true,
                    [](PlantFixture& f) { EXPECT_FALSE(Sensor(f, 1).IsPassive()); }},
        CommandCase{"removeSensor", kPlant64, 2, 5, 0, true,
                    [](PlantFixture& f) { EXPECT_TRUE(Sensor(f, 4).IsEmpty()); }},
        CommandCase{"removeMissingSensor", kPlant64, 2, 9, 0, false, Nothing},
        CommandCase{"moveSensor", kPlant64, 3, 1, 65, true,
                    [](PlantFixture& f) {
                        EXPECT_TRUE(Sensor(f, 0).IsEmpty());
                        EXPECT_EQ(std::string(Sensor(f, 63).cas, 8), "630-08-0");
                    }},
        CommandCase{"moveSensorOntoAnother", kPlant64, 3, 1, 2, false,
                    [](PlantFixture& f) { EXPECT_FALSE(Sensor(f, 0).IsEmpty()); }},
        CommandCase{"removeRelayUnlinks", kPlant64, 4, 3, 0, true,
                    [](PlantFixture& f) {
                        // Slot 0 used relay 3 for both threshold 1 and fault, so both links must
                        // go, while its link to relay 7 stays.
                        EXPECT_TRUE(Relay(f, 2).IsEmpty());
                        EXPECT_EQ(Sensor(f, 0).Threshold1Relay(), kNoRelay);
                        EXPECT_EQ(Sensor(f, 0).FaultRelay(), kNoRelay);
                        EXPECT_EQ(Sensor(f, 0).Threshold2Relay(), 7u);
                    }},
        CommandCase{"moveRelayRelinks", kPlant64, 5, 7, 9, true,
                    [](PlantFixture& f) {
                        // The record moves from index 6 to 8, and the links of both sensors that
                        // used relay 7 must follow it to 9.
                        EXPECT_TRUE(Relay(f, 6).IsEmpty());
                        EXPECT_FALSE(Relay(f, 8).IsEmpty());
                        EXPECT_EQ(Sensor(f, 0).Threshold2Relay(), 9u);
                        EXPECT_EQ(Sensor(f, 1).Threshold1Relay(), 9u);
                    }},
        CommandCase{"clearSensors", kPlant64, 6, 0, 1, true,
                    [](PlantFixture& f) {
                        // The second parameter of command 6 is a set of bits: 1 sensors, 2 relays,
                        // 4 passive sensors, 8 links. Each of these four rows sets one bit and
                        // checks that something outside it survives.
                        EXPECT_TRUE(Sensor(f, 0).IsEmpty());
                        EXPECT_FALSE(Relay(f, 2).IsEmpty());
                    }},
        CommandCase{"clearRelays", kPlant64, 6, 0, 2, true,
                    [](PlantFixture& f) {
                        EXPECT_FALSE(Sensor(f, 0).IsEmpty());
                        EXPECT_TRUE(Relay(f, 2).IsEmpty());
                    }},
        CommandCase{"clearPassive", kPlant64, 6, 0, 4, true,
                    [](PlantFixture& f) {
                        // Only slot 1 was set up with passive=1, so the active sensor in slot 0
                        // must stay.
                        EXPECT_FALSE(Sensor(f, 0).IsEmpty());
                        EXPECT_TRUE(Sensor(f, 1).IsEmpty());
                    }},
        CommandCase{"clearLinks", kPlant64, 6, 0, 8, true,
                    [](PlantFixture& f) {
                        // A missing link is stored as set bits, not as zero, so cleared links fill
                        // the low 30 bits.
                        EXPECT_EQ(Sensor(f, 0).relayLinks, 0x3FFFFFFFu);
                        EXPECT_FALSE(Relay(f, 2).IsEmpty());
                    }},
        CommandCase{"resetRelays", kPlant64, 14, 0, 0, true, Nothing},
        CommandCase{"newNetwork64", kPlant64, 15, 0, 0, true,
                    [](PlantFixture& f) {
                        EXPECT_TRUE(Sensor(f, 0).IsEmpty());
                        EXPECT_TRUE(Relay(f, 2).IsEmpty());
                        // The devices stay on the wire at their old numbers.
                        const auto& bus = f.controller->State().devices;
                        // The 3 devices already waiting on the bus are joined by the 3 sensors and
                        // 2 relays that were installed.
                        EXPECT_EQ(bus.size(), 3u + 3u + 2u);
                        EXPECT_TRUE(std::any_of(bus.begin(), bus.end(), [](const SimBusDevice& d) {
                            // The sensor from slot 4 answers at bus address 5, which is its slot
                            // plus 1.
                            return d.isSensor && d.busAddress == 5 &&
                                   d.sensor.Threshold1Relay() == kNoRelay;
                        }));
                        EXPECT_TRUE(std::any_of(bus.begin(), bus.end(), [](const SimBusDevice& d) {
                            // A relay keeps its own number as its bus address.
                            return !d.isSensor && d.busAddress == 7;
                        }));
                    }},
        CommandCase{"newNetwork8", kPlant8, 15, 0, 0, true,
                    [](PlantFixture& f) {
                        // On model 8 the same command keeps the sensor records and drops only
                        // their links, along with the relays.
                        EXPECT_FALSE(Sensor(f, 0).IsEmpty());
                        EXPECT_EQ(Sensor(f, 0).Threshold1Relay(), kNoRelay);
                        EXPECT_TRUE(Relay(f, 2).IsEmpty());
                    }},
        CommandCase{"newNetworkKeepLinks8", kPlant8, 18, 0, 0, true,
                    [](PlantFixture& f) {
                        // Command 18 differs from 15 in keeping the link, even though the relay it
                        // names is now empty.
                        EXPECT_EQ(Sensor(f, 0).Threshold1Relay(), 3u);
                        EXPECT_TRUE(Relay(f, 2).IsEmpty());
                    }},
        CommandCase{"readFoundSensor", kPlant64, 7, 17, 0, true,
                    [](PlantFixture& f) {
                        // Command 7 leaves the record of the device at bus address 17 in the
                        // scratch area at 12804. The 32 registers are 64 bytes, one whole sensor
                        // record.
                        Reply r = f.client.Read(1, 12804, 32);
                        ASSERT_EQ(r.exception, 0);
                        EXPECT_EQ(std::string(r.data.begin(), r.data.begin() + 8), "NEW00017");
                        // The 8 serial bytes have no terminator, so the CAS text begins directly
                        // after them at byte 8.
                        EXPECT_EQ(std::string(r.data.begin() + 8, r.data.begin() + 17),
                                  "7782-44-7");
                    }},
        CommandCase{"readMissingSensor", kPlant64, 7, 18, 0, false, Nothing},
        CommandCase{"readFoundRelay", kPlant64, 8, 200, 0, true,
                    [](PlantFixture& f) {
                        Reply r = f.client.Read(1, 12806, 8);
                        EXPECT_EQ(std::string(r.data.begin(), r.data.begin() + 8), "REL00200");
                    }},
        CommandCase{
            "reassignDevice", kPlant64, 9, 17, 30, true,
            [](PlantFixture& f) { EXPECT_EQ(f.controller->State().devices[0].busAddress, 30); }},
        CommandCase{"reassignOntoTaken", kPlant64, 9, 17, 42, false, Nothing},
        CommandCase{"calibrate", kPlant64, 32, 1, 500, true,
                    [](PlantFixture& f) {
                        EXPECT_EQ(Sensor(f, 0).calibrationDate,
                                  f.controller->State().ControllerTime());
                        const auto& newest = f.controller->State().events.Newest();
                        EXPECT_EQ(newest.classBits, kJournalConfigChanged);
                        // The event carries the command's second parameter, 500, as param2 and
                        // names the sensor by its number 1, not by slot 0.
                        EXPECT_EQ(newest.param1, 30u);
                        EXPECT_EQ(newest.param2, 500u);
                        EXPECT_EQ(newest.device, 1);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimCommand, UnknownCommandsAreRefusedAtTheMailbox) {
    PlantFixture f{std::string(kPlant64)};
    ASSERT_EQ(f.client.Login(1), 0);
    // 18 belongs in this list because the plant is model 64; the newNetworkKeepLinks8 row runs the
    // same code on model 8.
    for (uint16_t code : {0, 10, 18, 19, 21, 33}) {
        EXPECT_EQ(f.client.Command(1, code), 3) << code;
    }
}

TEST(SimCommand, RunsForItsTimeAndRefusesASecondOne) {
    PlantFixture f{std::string(kPlant64)};
    ASSERT_EQ(f.client.Login(1), 0);
    ASSERT_EQ(f.client.Command(1, 2, 5), 0);
    EXPECT_EQ(f.client.CommandStatus(1), std::make_pair(kRunning, uint8_t{0}));
    EXPECT_EQ(f.client.Command(1, 2, 1), 6);  // busy
    // The sensor is still there while its removal runs: the effect comes with the end of the
    // command, not with its start.
    EXPECT_FALSE(Sensor(f, 4).IsEmpty());
    // Stops 1 ms short of the 400 ms command time, so the next step lands exactly on the end.
    f.clock.Advance(399);
    EXPECT_EQ(f.client.CommandStatus(1).first, kRunning);
    f.clock.Advance(1);
    EXPECT_EQ(f.client.CommandStatus(1), std::make_pair(kFinished, uint8_t{1}));
    EXPECT_TRUE(Sensor(f, 4).IsEmpty());
    EXPECT_FALSE(Sensor(f, 0).IsEmpty());  // the refused command did nothing
}

TEST(SimCommand, SearchReportsProgressThenTheBitmap) {
    PlantFixture f{std::string(kPlant64)};
    ASSERT_EQ(f.client.Login(1), 0);
    ASSERT_EQ(f.client.Command(1, 11), 0);
    EXPECT_EQ(f.client.CommandStatus(1), std::make_pair(kProgress, uint8_t{0}));
    // Half of the 5000 ms search time, hence 50 percent.
    f.clock.Advance(2500);
    EXPECT_EQ(f.client.CommandStatus(1), std::make_pair(kProgress, uint8_t{50}));
    f.clock.Advance(2500);
    EXPECT_EQ(f.client.CommandStatus(1), std::make_pair(kFinished, uint8_t{1}));
    Bytes bitmap = f.client.Read(1, 12808, 16).data;
    ASSERT_EQ(bitmap.size(), 32u);
    // 16 registers give 32 bytes, one bit for each of 256 bus addresses, lowest bit first. Address
    // 17 is bit 1 of byte 2 and 42 is bit 2 of byte 5. Installed sensors and the waiting relay at
    // 200 must leave no bit.
    Bytes expected(32, 0);
    expected[17 / 8] |= 1 << (17 % 8);
    expected[42 / 8] |= 1 << (42 % 8);
    EXPECT_EQ(bitmap, expected);
    // A relay search finds only the relay.
    ASSERT_EQ(f.client.Command(1, 12), 0);
    f.clock.Advance(5000);
    bitmap = f.client.Read(1, 12808, 16).data;
    // Address 200 is bit 0 of byte 25. The empty byte 2 shows that the new search replaced the old
    // bitmap and did not add to it.
    EXPECT_EQ(bitmap[200 / 8], 1 << (200 % 8));
    EXPECT_EQ(bitmap[17 / 8], 0);
}

TEST(SimCommand, AbortEndsASearchAndLeavesOtherStatusesAlone) {
    PlantFixture f{std::string(kPlant64)};
    ASSERT_EQ(f.client.Login(1), 0);
    ASSERT_EQ(f.client.Command(1, 11), 0);
    f.clock.Advance(1000);
    ASSERT_EQ(f.client.Command(1, 13), 0);
    EXPECT_EQ(f.client.CommandStatus(1).first, kAborted);
    // With the 1000 ms before the abort this passes the 5000 ms at which the search would have
    // ended, so a search still running in secret would now show as finished.
    f.clock.Advance(5000);
    EXPECT_EQ(f.client.CommandStatus(1).first, kAborted);
    EXPECT_EQ(f.client.Read(1, 12808, 16).data, Bytes(32, 0));
    // An abort after a finished command keeps the finished state.
    ASSERT_EQ(f.client.Command(1, 14), 0);
    // More than the 400 ms that command 14 takes, so the abort meets a finished command.
    f.clock.Advance(1000);
    ASSERT_EQ(f.client.Command(1, 13), 0);
    EXPECT_EQ(f.client.CommandStatus(1), std::make_pair(kFinished, uint8_t{1}));
}

TEST(SimCommand, InsertFoundSensorFromTheScratchRecord) {
    PlantFixture f{std::string(kPlant64)};
    ASSERT_EQ(RunCommand(f, 7, 17), std::make_pair(kFinished, uint8_t{1}));
    // The whole record is read, changed and written back, so the serial found by command 7 stays
    // in it.
    Bytes scratch = f.client.Read(1, 12804, 32).data;
    // The name field begins at byte 32 of the record.
    scratch[32] = 'N';  // the operator names it
    scratch[33] = 'O';
    ASSERT_EQ(f.client.Write(1, 12804, scratch), 0);
    // Command 16 puts the scratch record into sensor 10, which is slot 9.
    ASSERT_EQ(RunCommand(f, 16, 10), std::make_pair(kFinished, uint8_t{1}));
    EXPECT_EQ(std::string(Sensor(f, 9).serial, 8), "NEW00017");
    EXPECT_EQ(std::string(Sensor(f, 9).name, 2), "NO");
    // It joined the network: a new search no longer finds it, and the journal says so.
    EXPECT_EQ(f.controller->State().devices.size(), 2u);
    const auto& events = f.controller->State().events;
    bool newSensor = false;
    // Walks the ring from the oldest place up to, but not including, the next free one, wrapping
    // at the capacity. All events are searched, as the new sensor's event need not be the newest.
    for (uint32_t p = events.Oldest(); p != events.Next(); p = (p + 1) % events.Capacity()) {
        newSensor |= events.At(p).classBits == kJournalNewSensor && events.At(p).device == 10;
    }
    EXPECT_TRUE(newSensor);
    // A taken slot is refused.
    EXPECT_EQ(RunCommand(f, 16, 10), std::make_pair(kFinished, uint8_t{0}));
}

TEST(SimCommand, InsertRelayFromTheScratchRecord) {
    PlantFixture f{std::string(kPlant64)};
    ASSERT_EQ(f.client.Login(1), 0);
    Bytes relay(16, 0);
    // 8 bytes of serial and then the name; the zeros already in the buffer pad the rest. No
    // command 8 is needed first, because the scratch record can be filled by hand.
    std::memcpy(relay.data(), "RLY00001Pump", 12);
    ASSERT_EQ(f.client.Write(1, 12806, relay), 0);
    ASSERT_EQ(RunCommand(f, 17, 100), std::make_pair(kFinished, uint8_t{1}));
    EXPECT_EQ(std::string(Relay(f, 99).serial, 8), "RLY00001");
    EXPECT_EQ(RunCommand(f, 17, 3), std::make_pair(kFinished, uint8_t{0}));  // relay 3 exists
}

TEST(SimCommand, ClearJournalsLeavesOnlyTheClearRecords) {
    PlantFixture f{std::string("controller address=1 history=200\nsensor slot=0 cas=630-08-0")};
    // history=200 fills the journals beforehand; without old records the zero counts below would
    // prove nothing.
    ASSERT_GT(f.controller->State().thresholds.Count(), 0u);
    // 7 is 1 + 2 + 4, which selects all three journals.
    ASSERT_EQ(RunCommand(f, 20, 0, 7), std::make_pair(kFinished, uint8_t{1}));
    const auto& s = f.controller->State();
    EXPECT_EQ(s.thresholds.Count(), 0u);
    EXPECT_EQ(s.measurements.Count(), 0u);
    // The clear records go into the events journal itself, so it has to be emptied before they are
    // written or they would be lost. The first carries 10 and the last 12.
    ASSERT_EQ(s.events.Count(), 3u);  // events, thresholds, measurements cleared
    EXPECT_EQ(s.events.At(s.events.Oldest()).param1, 10u);
    EXPECT_EQ(s.events.Newest().param1, 12u);
}

}  // namespace
}  // namespace tavrin
