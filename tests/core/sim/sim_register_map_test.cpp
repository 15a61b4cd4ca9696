/*
 * Checks which registers the simulated controller serves, how their bytes are laid out and how
 * reads outside the map are refused. Each test builds a plant from scenario text, reads or writes
 * through the RTU client, and compares the bytes with constants, record structs or the
 * controller's own state. Exception 2 stands for an address range that does not exist, and 3 for a
 * count or value that does not fit. Tables and journals advance the address by one per record,
 * however many registers a record takes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "model/controller_model.h"
#include "model/journal_records.h"
#include "model/sensor_record.h"
#include "sim_test_client.h"

namespace tavrin {
namespace {

using namespace simtest;

struct ModelCase {
    const char* name;
    const char* scenario;
    uint32_t signature;
    // 32 registers are a 64-byte sensor record, 34 a 68-byte one. The test also uses this value to
    // tell which pointer layout applies.
    uint16_t recordRegisters;
    // The size of the pointer block: per journal 2 registers on model 64 and 6 on model 8, for two
    // or three journals.
    uint16_t pointerRegisters;
    std::vector<uint32_t> capacities;  // read from the pointer block or fixed
};

class SimModels : public testing::TestWithParam<ModelCase> {};

TEST_P(SimModels, IdentifyAndDescribeTheirJournals) {
    const ModelCase& c = GetParam();
    PlantFixture f{std::string(c.scenario)};
    Reply signature = f.client.Read(1, 12560, 2);
    ASSERT_EQ(signature.exception, 0);
    EXPECT_EQ(GetLe32(signature.data, 0), c.signature);

    Reply pointers = f.client.Read(1, 16384, c.pointerRegisters);
    ASSERT_EQ(pointers.exception, 0);
    ASSERT_EQ(pointers.data.size(), c.pointerRegisters * 2u);
    // One more register than the block holds is refused.
    EXPECT_EQ(f.client.Read(1, 16384, c.pointerRegisters + 1).exception, 2);

    const auto& s = f.controller->State();
    // Model 8 describes each journal in 12 bytes, with the next position at byte 4 and the
    // capacity at byte 8, so the capacity of the second journal is at byte 20. Model 64 has only
    // 16-bit positions, and its capacities are compared with the state instead.
    if (c.recordRegisters == 34) {
        for (size_t j = 0; j < c.capacities.size(); ++j) {
            EXPECT_EQ(GetLe32(pointers.data, j * 12 + 8), c.capacities[j]);
        }
        EXPECT_EQ(GetLe32(pointers.data, 4), s.events.Next());
    } else {
        EXPECT_EQ(GetLe16(pointers.data, 2), s.events.Next());
        EXPECT_EQ(s.events.Capacity(), c.capacities[0]);
        EXPECT_EQ(s.thresholds.Capacity(), c.capacities[1]);
    }
    // A whole sensor record, and nothing but whole records.
    EXPECT_EQ(f.client.Read(1, 4096, c.recordRegisters).data.size(), c.recordRegisters * 2u);
    // One register too many would cut into the next record, so the count itself is refused.
    EXPECT_EQ(f.client.Read(1, 4096, c.recordRegisters + 1).exception, 3);
}

// Firmware 0x10001 has no measurement journal, so the old variants have a smaller pointer block
// and no third capacity.
INSTANTIATE_TEST_SUITE_P(Table, SimModels,
                         testing::Values(ModelCase{"model64",
                                                   "controller address=1 model=64 firmware=0x10002",
                                                   kSignatureModel64,
                                                   32,
                                                   6,
                                                   {1024, 7168, 2048}},
                                         ModelCase{"model64Old",
                                                   "controller address=1 model=64 firmware=0x10001",
                                                   kSignatureModel64,
                                                   32,
                                                   4,
                                                   {1024, 7168}},
                                         ModelCase{"model8",
                                                   "controller address=1 model=8 firmware=0x10002",
                                                   kSignatureModel8,
                                                   34,
                                                   18,
                                                   {8192, 16384, 4096}},
                                         ModelCase{"model8Old",
                                                   "controller address=1 model=8 firmware=0x10001",
                                                   kSignatureModel8,
                                                   34,
                                                   12,
                                                   {8192, 16384}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimRegisterMap, FirmwareAndClock) {
    PlantFixture f{std::string("controller address=1 firmware=0x10203 firmware-text=\"v2 test\"")};
    EXPECT_EQ(GetLe32(f.client.Read(1, 12564, 2).data, 0), 0x10203u);
    // The text field is 16 bytes. The seven characters here are followed by a zero byte, which the
    // string comparison relies on.
    Reply text = f.client.Read(1, 12566, 8);
    ASSERT_EQ(text.data.size(), 16u);
    EXPECT_STREQ(reinterpret_cast<const char*>(text.data.data()), "v2 test");

    // The clock: register 2048 is the low word, each register high byte first.
    uint32_t now = static_cast<uint32_t>(f.clock.Now());
    Reply clock = f.client.Read(1, 2048, 2);
    // The fixture's start time 1700000000 is 0x6553F100, so the bytes are F1 00 65 53.
    EXPECT_EQ(clock.data,
              Bytes({uint8_t(now >> 8), uint8_t(now), uint8_t(now >> 24), uint8_t(now >> 16)}));
    f.clock.Advance(5000);
    Bytes later = f.client.Read(1, 2048, 2).data;
    EXPECT_EQ(uint32_t((later[2] << 24) | (later[3] << 16) | (later[0] << 8) | later[1]), now + 5);

    ASSERT_EQ(f.client.Login(1), 0);
    // The bytes use the same mixed order and set the clock to 0x61234567. Two seconds later the
    // low word ends in 69.
    EXPECT_EQ(f.client.Write(1, 2048, {0x45, 0x67, 0x61, 0x23}), 0);
    f.clock.Advance(2000);
    Reply after = f.client.Read(1, 2048, 2);
    EXPECT_EQ(after.data, Bytes({0x45, 0x69, 0x61, 0x23}));  // runs on from the set time
}

TEST(SimRegisterMap, SensorRecordsAreWireImages) {
    PlantFixture f{
        std::string("controller address=1 model=64\n"
                    "sensor slot=1 cas=630-08-0 name=CO-2 serial=ABC123 relay1=i2 t1=25\n"
                    "sensor slot=63 cas=7782-44-7 name=O2")};
    // Three records of 32 registers from the table start give slots 0 to 2, so slot 1 begins at
    // byte 64.
    Reply block = f.client.Read(1, 4096, 3 * 32);
    ASSERT_EQ(block.exception, 0);
    ASSERT_EQ(block.data.size(), 192u);
    SensorRecord r{};
    std::memcpy(&r, block.data.data() + 64, 64);
    EXPECT_EQ(block.data[0], 0xFF);  // slot 0 empty
    EXPECT_EQ(std::string(r.serial, 6), "ABC123");
    EXPECT_EQ(std::string(r.cas, 8), "630-08-0");
    EXPECT_EQ(std::string(r.unitCode, 4), "mgm3");
    // t1=25 from the scenario replaces the gas default, while threshold 2 and the range keep
    // theirs.
    EXPECT_EQ(r.threshold1, 25.0f);
    EXPECT_EQ(r.threshold2, 100.0f);
    EXPECT_EQ(r.range, 300.0f);
    // Built-in relays are stored as 256 plus the number less one, so i2 becomes 257. Network
    // relays keep their plain number.
    EXPECT_EQ(r.Threshold1Relay(), 257u);
    EXPECT_EQ(r.Threshold2Relay(), kNoRelay);
    // The last slot, and reads past the table.
    Reply last = f.client.Read(1, 4096 + 63, 32);
    ASSERT_EQ(last.exception, 0);
    std::memcpy(&r, last.data.data(), 64);
    EXPECT_EQ(r.flags & kSensorThreshold1Lower, kSensorThreshold1Lower);
    // Two records starting at the last slot would need a slot 64.
    EXPECT_EQ(f.client.Read(1, 4096 + 63, 64).exception, 2);
}

TEST(SimRegisterMap, Model8RecordsCarryTheLowerLimit) {
    PlantFixture f{
        std::string("controller address=1 model=8\nsensor slot=7 cas=74-82-8 lower-limit=0.5")};
    // The two registers beyond the 32 of model 64 hold the extension float, which carries the
    // lower limit here.
    Reply block = f.client.Read(1, 4096 + 7, 34);
    ASSERT_EQ(block.exception, 0);
    SensorRecord r{};
    std::memcpy(&r, block.data.data(), 68);
    EXPECT_EQ(r.extension, 0.5f);
    EXPECT_EQ(f.client.Read(1, 4096 + 8, 34).exception, 2);  // only 8 slots
}

// A read that must fail, with the exception it must give.
struct BadRead {
    uint16_t address;
    uint16_t count;
    uint8_t exception;
};

TEST(SimRegisterMap, RefusesReadsOutsideItsMap) {
    // The cases include a range past its end (two status registers from slot 62 on), a second
    // record behind the last journal place (1023), half a reading (count 3 where each takes 2),
    // and counts of 0 and 126, outside the 1 to 125 registers that Modbus allows in a read.
    const BadRead cases[] = {
        {100, 1, 2},         {12560, 3, 2},         {4224, 7, 3},  {4224 + 246, 16, 2},
        {4608 + 62, 2, 2},   {16388 + 1023, 16, 2}, {12560, 0, 3}, {12560, 126, 3},
        {5120 + 200, 24, 2}, {4736, 3, 3},
    };
    PlantFixture f;
    for (const BadRead& c : cases) {
        EXPECT_EQ(f.client.Read(1, c.address, c.count).exception, c.exception)
            << c.address << " x " << c.count;
    }
    EXPECT_EQ(f.client.Pdu(1, {3, 0, 0, 0, 1}).exception, 1);  // function 3 is not served
}

TEST(SimRegisterMap, ChangedTableBitsClearOnceRead) {
    PlantFixture f{std::string("controller address=1\nsensor slot=0 cas=630-08-0\nrelay number=3")};
    ASSERT_EQ(f.client.Login(1), 0);
    ASSERT_EQ(f.client.Command(1, 2, 1), 0);  // remove sensor 01
    f.clock.Advance(1000);
    // Both bits are tested on one saved value, because the read itself clears the changed bit and
    // a second read would no longer show it.
    uint16_t status = GetLe16(f.client.Read(1, 12800, 1).data, 0);
    EXPECT_TRUE(status & kStatusSensorTableChanged);
    EXPECT_TRUE(status & kStatusMeasurementRunning);
    EXPECT_FALSE(GetLe16(f.client.Read(1, 12800, 1).data, 0) & kStatusSensorTableChanged);
}

TEST(SimRegisterMap, JournalRingWrapsAndPointersFollow) {
    PlantFixture f{std::string("controller address=1 model=64 history=1100")};
    const auto& events = f.controller->State().events;
    // 1100 history records + power off/on + measurement start overflow the 1024 ring.
    EXPECT_EQ(events.Count(), 1023u);
    EXPECT_EQ((events.Oldest() + 1023) % 1024, events.Next());
    Reply pointers = f.client.Read(1, 16384, 6);
    EXPECT_EQ(GetLe16(pointers.data, 0), events.Oldest());
    // Adding 1023 modulo 1024 steps back by one place, and from place 0 it leads to 1023.
    EXPECT_EQ(GetLe16(pointers.data, 2), events.Next());
    // The newest record is the measurement start, at the place before next.
    uint32_t newest = (events.Next() + 1023) % 1024;
    Reply record = f.client.Read(1, 16388 + newest, 8);
    ASSERT_EQ(record.exception, 0);
    ControllerJournalRecord r{};
    std::memcpy(&r, record.data.data(), 16);
    EXPECT_EQ(r.classBits, kJournalMeasurement);
    EXPECT_EQ(r.param1, 1u);
}

TEST(SimRegisterMap, Model8JournalPagesSelectTheRecords) {
    PlantFixture f{std::string("controller address=1 model=8 history=5000 event-capacity=8192")};
    const auto& events = f.controller->State().events;
    // Record 4100 must exist and the ring must not have wrapped. 5000 history records in 8192
    // places meet both.
    ASSERT_GT(events.Next(), 4100u);
    const ControllerJournalRecord& expected = events.At(4100);
    // Without a page the offset counts from 0; page 4096 moves it.
    Reply page0 = f.client.Read(1, 16388 + 4, 8);
    EXPECT_EQ(f.client.Write(1, 16386, Le32(4096)), 0);  // no login needed for paging
    Reply page1 = f.client.Read(1, 16388 + 4, 8);
    ASSERT_EQ(page1.exception, 0);
    EXPECT_EQ(std::memcmp(page1.data.data(), &expected, 16), 0);
    EXPECT_NE(page0.data, page1.data);
    // Offsets stay inside one page; the 64-sensor model has no page register.
    EXPECT_EQ(f.client.Read(1, 16388 + 4095, 16).exception, 2);
    PlantFixture old{std::string("controller address=1 model=64")};
    EXPECT_EQ(old.client.Write(1, 16386, Le32(0)), 2);
}

// The same scenario runs under both firmware numbers. On the old one the journal address does not
// exist and nothing is recorded, while the newer one already has records from the history.
TEST(SimRegisterMap, OldFirmwareHasNoMeasurementJournal) {
    PlantFixture f{std::string(
        "controller address=1 firmware=0x10001 history=50\nsensor slot=0 cas=630-08-0")};
    EXPECT_EQ(f.client.Read(1, 28676, 32).exception, 2);
    EXPECT_EQ(f.controller->State().measurements.Count(), 0u);
    PlantFixture g{std::string(
        "controller address=1 firmware=0x10002 history=50\nsensor slot=0 cas=630-08-0")};
    EXPECT_EQ(g.client.Read(1, 28676, 32).exception, 0);
    EXPECT_GT(g.controller->State().measurements.Count(), 0u);
}

}  // namespace
}  // namespace tavrin
