/*
 * Drives one simulated controller on a fake clock and checks how readings, status bits, relays and
 * journals follow simulated time. The scenario text sets up the plant, the test moves the clock,
 * and a register read or plant.Advance() follows before a journal is checked, so the simulation
 * has caught up by then. Results are checked from two sides: as bytes through the Modbus client,
 * and as records through the controller's State().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/controller_model.h"
#include "sim_test_client.h"

namespace tavrin {
namespace {

using namespace simtest;

// Readings are floats of two registers each, yet the address grows by one per slot, so slot 2 is
// read at 4738 with count 2. The four bytes arrive low byte first and are copied into the float
// bit for bit.
float ReadingOf(PlantFixture& f, int slot) {
    Reply r = f.client.Read(1, 4736 + slot, 2);
    uint32_t bits = GetLe32(r.data, 0);
    float value = 0;
    std::memcpy(&value, &bits, 4);
    return value;
}

// One register carries the status bytes of two slots. Clearing the lowest bit gives the even
// address and that bit picks the byte: slot 1 reads 4608 and takes data[1], slot 2 reads 4610 and
// takes data[0].
uint8_t StatusOf(PlantFixture& f, int slot) {
    return f.client.Read(1, 4608 + (slot & ~1), 1).data[slot & 1];
}

TEST(SimMeasurement, ExcursionCrossesThreshold1AndComesBack) {
    // Every 100 s the reading is 30 for 10 s (threshold 1 of CO is 20, threshold 2 is 100).
    PlantFixture f{
        std::string("controller address=1\n"
                    "sensor slot=2 cas=630-08-0 base=5 noise=0 excursion=100/10/30 relay1=i3")};
    EXPECT_EQ(StatusOf(f, 2), kSensorReadingValid);
    EXPECT_FLOAT_EQ(ReadingOf(f, 2), 5.0f);
    // The excursion fills the last 10 s of its 100 s period, so 91 s is inside it and the 101 s
    // reached further down is past it.
    f.clock.Advance(91000);
    EXPECT_EQ(StatusOf(f, 2), kSensorReadingValid | kSensorThreshold1);
    EXPECT_FLOAT_EQ(ReadingOf(f, 2), 30.0f);
    EXPECT_EQ(GetLe32(f.client.Read(1, 5376, 2).data, 0), 1u << 2);  // built-in relay 3 on
    const auto& thresholds = f.controller->State().thresholds;
    ASSERT_EQ(thresholds.Count(), 1u);
    // Journals number sensors from 1, so slot 2 is device 3.
    EXPECT_EQ(thresholds.Newest().device, 3);
    EXPECT_EQ(thresholds.Newest().param1, 1u);
    float logged = 0;
    // param2 is an integer field that holds the bits of the float reading, so it is copied and not
    // converted.
    std::memcpy(&logged, &thresholds.Newest().param2, 4);
    EXPECT_FLOAT_EQ(logged, 30.0f);
    f.clock.Advance(10000);
    EXPECT_EQ(StatusOf(f, 2), kSensorReadingValid);
    EXPECT_EQ(GetLe32(f.client.Read(1, 5376, 2).data, 0), 0u);
    f.clock.Advance(100000);  // the next excursion is a new excess
    // At 201 s the second excursion (190 to 200 s) has come and gone without a request, and
    // catching up must still find it. Returning to normal adds no record here, which is why the
    // count is 2 and not more.
    f.plant.Advance();
    EXPECT_EQ(thresholds.Count(), 2u);
}

TEST(SimMeasurement, CrossingsBetweenRequestsCarryTheirOwnTimes) {
    // Threshold 1 is crossed every 10 s; nobody asks for 50 s, then one request comes.
    PlantFixture f{
        std::string("controller address=1\n"
                    "sensor slot=0 cas=630-08-0 base=5 noise=0 excursion=10/2/30")};
    // This request brings the simulation up to date, so the baseline count excludes anything still
    // pending from the start.
    StatusOf(f, 0);
    const auto& thresholds = f.controller->State().thresholds;
    const uint32_t before = thresholds.Count();
    f.clock.Advance(50000);
    // The time is taken before the request, as the upper bound for the crossings that the request
    // will record.
    const uint32_t now = f.controller->State().ControllerTime();
    StatusOf(f, 0);
    ASSERT_EQ(thresholds.Count() - before, 5u);
    std::vector<uint32_t> times;
    for (uint32_t i = 0; i < 5; ++i) {
        // The journal is a ring: skipping the old records from the oldest one and wrapping at the
        // capacity gives the i-th new record.
        times.push_back(
            thresholds.At((thresholds.Oldest() + before + i) % thresholds.Capacity()).time);
    }
    // Crossings fall at 8, 18, 28, 38 and 48 s. Stamping them with the time of the request would
    // make these differences 0.
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_EQ(times[i] - times[i - 1], 10u) << i;
    }
    EXPECT_LE(times.back(), now);
    EXPECT_GT(times.back(), now - 10);
}

// Threshold 1 of this gas is a lower limit of 18, so a reading of 17 raises the alarm by being
// below it.
TEST(SimMeasurement, LowerThresholdAlarmsBelow) {
    PlantFixture f{
        std::string("controller address=1\nsensor slot=0 cas=7782-44-7 base=17 noise=0")};
    f.clock.Advance(1000);
    EXPECT_EQ(StatusOf(f, 0), kSensorReadingValid | kSensorThreshold1);
}

// One fault condition on one model, with the status byte and the event record it must produce.
struct ConditionCase {
    const char* name;
    const char* model;
    SimCondition condition;
    uint8_t status;
    uint16_t journalClass;
    // Tells faults of the same journal class apart: 1 for overflow, 2 for a short circuit,
    // otherwise 0. Model 64 shows overflow as plain faulty in the status, but the journal still
    // says 1.
    uint32_t param2;
};

class SimConditions : public testing::TestWithParam<ConditionCase> {};

// The start and the end of a condition share the same class bits. Only param1 separates them: 0
// when the fault begins, nonzero when it is over.
TEST_P(SimConditions, SetStatusAndAreJournalledBothWays) {
    const ConditionCase& c = GetParam();
    PlantFixture f{std::string("controller address=1 model=") + c.model +
                   "\nsensor slot=1 cas=630-08-0 noise=0"};
    f.controller->SetSensorCondition(1, c.condition);
    EXPECT_EQ(StatusOf(f, 1), c.status);
    const auto& events = f.controller->State().events;
    EXPECT_EQ(events.Newest().classBits, c.journalClass);
    EXPECT_EQ(events.Newest().device, 2);
    EXPECT_EQ(events.Newest().param1, 0u);
    EXPECT_EQ(events.Newest().param2, c.param2);
    f.controller->SetSensorCondition(1, SimCondition::kNormal);
    EXPECT_EQ(StatusOf(f, 1), kSensorReadingValid);
    EXPECT_EQ(events.Newest().classBits, c.journalClass);
    EXPECT_NE(events.Newest().param1, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SimConditions,
    testing::Values(ConditionCase{"notAnswering", "64", SimCondition::kNotAnswering,
                                  kSensorNotAnswering, kJournalSensorAnswer, 0},
                    ConditionCase{"faulty", "64", SimCondition::kFaulty, kSensorFaulty,
                                  kJournalSensorFault, 0},
                    ConditionCase{"overflow8", "8", SimCondition::kOverflow,
                                  kSensorOverflowOrNewSerial, kJournalSensorFault, 1},
                    ConditionCase{"short8", "8", SimCondition::kShortCircuit,
                                  kSensorShortOrNewSensor, kJournalSensorFault, 2},
                    ConditionCase{"overflow64IsFaulty", "64", SimCondition::kOverflow,
                                  kSensorFaulty, kJournalSensorFault, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimMeasurement, ScriptedFaultEpisodesComeAndGo) {
    PlantFixture f{
        std::string("controller address=1\nsensor slot=0 cas=630-08-0 fault=60/10/faulty")};
    // As with excursions, the episode ends the period: 51 s lies in the faulty stretch from 50 to
    // 60 s, and 61 s is after it.
    f.clock.Advance(51000);
    EXPECT_EQ(StatusOf(f, 0), kSensorFaulty);
    f.clock.Advance(10000);
    EXPECT_EQ(StatusOf(f, 0), kSensorReadingValid);
}

TEST(SimMeasurement, StopGoesThroughStoppingAndIsJournalled) {
    PlantFixture f{
        std::string("controller address=1\ntiming stop-ms=2000\nsensor slot=0 cas=630-08-0")};
    ASSERT_EQ(f.client.Login(1), 0);
    // Register 12800 takes its value low byte first: 0 stops the measurement, 1 starts it, and 2
    // is refused with exception 3.
    ASSERT_EQ(f.client.Write(1, 12800, {0, 0}), 0);
    // Until stop-ms has passed, the running bit stays set next to the stopping bit.
    EXPECT_EQ(GetLe16(f.client.Read(1, 12800, 1).data, 0),
              kStatusMeasurementRunning | kStatusMeasurementStopping);
    f.clock.Advance(2000);
    EXPECT_EQ(GetLe16(f.client.Read(1, 12800, 1).data, 0), 0);
    EXPECT_EQ(StatusOf(f, 0), 0);  // no valid reading while stopped
    const auto& events = f.controller->State().events;
    EXPECT_EQ(events.Newest().classBits, kJournalMeasurement);
    EXPECT_EQ(events.Newest().param1, 0u);
    ASSERT_EQ(f.client.Write(1, 12800, {1, 0}), 0);
    EXPECT_EQ(GetLe16(f.client.Read(1, 12800, 1).data, 0), kStatusMeasurementRunning);
    EXPECT_EQ(events.Newest().param1, 1u);
    EXPECT_EQ(f.client.Write(1, 12800, {2, 0}), 3);
}

TEST(SimMeasurement, MeasurementJournalEveryPeriodWhileRunning) {
    PlantFixture f{std::string(
        "controller address=1\ntiming journal-period=60\n"
        "sensor slot=0 cas=630-08-0 base=5 noise=0\nsensor slot=20 cas=630-08-0 base=7 noise=0")};
    const auto& journal = f.controller->State().measurements;
    EXPECT_EQ(journal.Count(), 0u);
    f.clock.Advance(60000);
    // No request is sent before the count is checked, so the plant has to be advanced by hand.
    f.plant.Advance();
    ASSERT_EQ(journal.Count(), 2u);  // slots 0..13 and 14..27
    // The address grows by one per record. 64 registers are two whole records of 64 bytes, and
    // only the first is copied out.
    Reply record = f.client.Read(1, 28676 + journal.Oldest(), 64);
    ASSERT_EQ(record.exception, 0);
    ControllerMeJournalRecord first{};
    std::memcpy(&first, record.data.data(), 64);
    EXPECT_EQ(first.firstSlot, 0u);
    EXPECT_FLOAT_EQ(first.readings[0], 5.0f);
    // An empty slot is stored with all bits set. As a float that is a NaN, which equals nothing,
    // so the bits are compared.
    uint32_t empty = 0;
    std::memcpy(&empty, &first.readings[1], 4);
    EXPECT_EQ(empty, 0xFFFFFFFFu);
    // Slot 20 is entry 6 of the record that starts at slot 14.
    EXPECT_FLOAT_EQ(journal.Newest().readings[6], 7.0f);
}

TEST(SimMeasurement, RelayConditionsShowInStatusAndJournal) {
    PlantFixture f{
        std::string("controller address=1\nrelay number=4\nrelay number=5 condition=faulty")};
    Bytes status = f.client.Read(1, 5120, 4).data;
    // Relay 4 answers and is off (state known), relay 5 is faulty.
    EXPECT_EQ(status, Bytes({0, 0, 0, 4, 2, 0, 0, 0}));
    // This call counts relays from 0, so index 3 is relay 4, which the journal reports as device
    // 4.
    f.controller->SetRelayCondition(3, SimCondition::kNotAnswering);
    EXPECT_EQ(f.client.Read(1, 5120, 4).data[3], 1);
    EXPECT_EQ(f.controller->State().events.Newest().classBits, kJournalRelayAnswer);
    EXPECT_EQ(f.controller->State().events.Newest().device, 4);
}

// A reading of 50 lies between threshold 1 (20) and threshold 2 (100), so only the relay1 link
// acts. Relay 5 is linked to nothing and must stay off.
TEST(SimMeasurement, AnAlarmSwitchesItsLinkedNetworkRelayOn) {
    PlantFixture f{
        std::string("controller address=1\nrelay number=4\nrelay number=5\n"
                    "sensor slot=0 cas=630-08-0 base=50 noise=0 relay1=4 relay2=i3")};
    f.clock.Advance(2000);
    Bytes status = f.client.Read(1, 5120, 4).data;
    EXPECT_EQ(status[3], kRelayStateKnown | kRelaySwitchedOn);
    EXPECT_EQ(status[4], kRelayStateKnown);
}

TEST(SimMeasurement, SensorRecordWritesAreJournalled) {
    PlantFixture f{std::string("controller address=1\nsensor slot=0 cas=630-08-0")};
    ASSERT_EQ(f.client.Login(1), 0);
    // The whole record is read, changed in one place and written back, so threshold 1 at byte 48
    // is the only difference to be journalled.
    Bytes record = f.client.Read(1, 4096, 32).data;
    float t1 = 42.5f;
    std::memcpy(record.data() + 48, &t1, 4);
    ASSERT_EQ(f.client.Write(1, 4096, record), 0);
    const auto& newest = f.controller->State().events.Newest();
    EXPECT_EQ(newest.classBits, kJournalConfigChanged);
    EXPECT_EQ(newest.param1, 7u);
    EXPECT_EQ(newest.param2, SimFloatBits(42.5f));
    EXPECT_TRUE(GetLe16(f.client.Read(1, 12800, 1).data, 0) & kStatusSensorTableChanged);
}

}  // namespace
}  // namespace tavrin
