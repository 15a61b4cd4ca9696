/*
 * Pins what happens to devices found while exploring a network, from the raw record to the text
 * shown about it. Found records become new records with preset thresholds, then insert lists that
 * depend on the exploration mode and on the serials already in the tables. Other cases cover which
 * sensor numbers are free, the progress percentage, and how diagnostic bits turn into grouped
 * Russian messages. Everything is plain function calls on tables built in memory, where a record
 * of 0xFF bytes stands for an empty slot or an unread device.
 */
#include "engine/network_exploration.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/diagnostics_report.h"

namespace tavrin {
namespace {

// Filling every byte with 0xFF makes each float a NaN and each 32-bit integer 0xFFFFFFFF, the
// pattern these tests treat as not set.
SensorRecord Empty() {
    SensorRecord r;
    std::memset(&r, 0xFF, sizeof r);
    return r;
}

// Starts from an empty record, so the name and threshold 2 stay unset unless a test fills them in.
SensorRecord Found(const char* serial, const char* cas, const char* unit, float range) {
    SensorRecord r = Empty();
    StoreFieldText(r.serial, serial);
    StoreFieldText(r.cas, cas);
    StoreFieldText(r.unitCode, unit);
    r.range = range;
    r.calibrationDate = 1672531200;
    r.threshold1 = 1.0f;  // what the sensor itself carries is never taken over
    // Zero differs from the values expected in a new record (0xFFFFFFFF links, 0x7FFFFFFE or
    // 0x7FFFFFFF flags), so a value copied from the device would show up.
    r.relayLinks = 0;
    r.flags = 0;
    return r;
}

SensorTable EmptyTable() {
    SensorTable table;
    table.fill(Empty());
    return table;
}

// One found sensor and the new record expected from it. Any negative threshold means the field
// must stay unset.
struct PresetCase {
    const char* cas;
    const char* unit;
    float range;
    float threshold1;  // -1: not set
    float threshold2;
    uint32_t flags;
};

class NewSensorRecordTest : public testing::TestWithParam<PresetCase> {};

TEST_P(NewSensorRecordTest, TakesPresetThresholdsOnlyForMatchingUnitAndRange) {
    const PresetCase& c = GetParam();
    const SensorRecord found = Found("S1", c.cas, c.unit, c.range);
    const SensorRecord r = MakeNewSensorRecord(found);

    // memcmp over the full field widths also compares the bytes after the text, so the fields must
    // be copied whole and not merely as equal strings.
    EXPECT_EQ(std::memcmp(r.serial, found.serial, 8), 0);
    EXPECT_EQ(std::memcmp(r.cas, found.cas, 16), 0);
    EXPECT_EQ(std::memcmp(r.unitCode, found.unitCode, 8), 0);
    EXPECT_EQ(r.calibrationDate, found.calibrationDate);
    EXPECT_EQ(r.range, c.range);
    EXPECT_EQ(static_cast<uint8_t>(r.name[0]), 0xFF);
    EXPECT_EQ(r.relayLinks, 0xFFFFFFFFu);
    EXPECT_EQ(r.flags, c.flags);
    // An unset float is a NaN, which equals nothing, not even itself, so it needs IsNotSet instead
    // of EXPECT_EQ.
    if (c.threshold1 < 0) {
        EXPECT_TRUE(IsNotSet(r.threshold1));
    } else {
        EXPECT_EQ(r.threshold1, c.threshold1);
    }
    if (c.threshold2 < 0) {
        EXPECT_TRUE(IsNotSet(r.threshold2));
    } else {
        EXPECT_EQ(r.threshold2, c.threshold2);
    }
}

// The CO rows probe how far a range may be off: 290 and 314 still get 20 and 100, while 280 gets
// nothing, and neither does 300 in percentV. The O2 rows differ from the others in bit 0 of the
// flags. The last row has a CAS number without a preset, so both thresholds stay unset.
INSTANTIATE_TEST_SUITE_P(
    Presets, NewSensorRecordTest,
    testing::Values(PresetCase{"630-08-0", "mgm3", 290.0f, 20.0f, 100.0f, 0x7FFFFFFE},
                    PresetCase{"630-08-0", "mgm3", 280.0f, -1, -1, 0x7FFFFFFE},
                    PresetCase{"630-08-0", "mgm3", 314.0f, 20.0f, 100.0f, 0x7FFFFFFE},
                    PresetCase{"630-08-0", "percentV", 300.0f, -1, -1, 0x7FFFFFFE},
                    // O2: threshold 1 is a lower limit even when the range does not match.
                    PresetCase{"7782-44-7", "percentV", 30.5f, 18.0f, 23.0f, 0x7FFFFFFF},
                    PresetCase{"7782-44-7", "percentV", 25.0f, -1, -1, 0x7FFFFFFF},
                    // BCl3 has no threshold 2.
                    PresetCase{"10294-34-5", "mgm3", 30.0f, 1.0f, -1, 0x7FFFFFFE},
                    PresetCase{"0000-00-0", "mgm3", 300.0f, -1, -1, 0x7FFFFFFE}));

TEST(BuildSensorsToInsert, ModesDecideBySerialInTheSlot) {
    FoundSensorRecords records;
    records.fill(Empty());
    records[5] = Found("KEEP", "630-08-0", "mgm3", 300.0f);
    records[6] = Found("OTHER", "630-08-0", "mgm3", 300.0f);
    records[70] = Found("FAR", "630-08-0", "mgm3", 300.0f);
    const std::vector<uint8_t> found = {5, 6, 70, 9};  // 9 was not read

    SensorTable saved = EmptyTable();
    // Records are indexed by address but the table by slot, so address 5 is compared with slot 4
    // and address 6 with slot 5.
    saved[4] = records[5];
    StoreFieldText(saved[4].name, "Котёл");
    saved[4].threshold1 = 7.0f;
    saved[4].threshold2 = 9.0f;
    // Three 10-bit fields in one word: 3 in bits 0 to 9, 4 in bits 10 to 19, and all ten bits set
    // in 20 to 29. The word must come through unchanged.
    saved[4].relayLinks = 3 | (4 << 10) | (1023u << 20);
    saved[4].flags = kSensorPassive | kSensorSoundThreshold2;
    saved[5] = records[5];  // slot of 6 holds another serial

    // The saved table is the fourth argument and the table already in the controller the fifth.
    // Results follow the order of the found list, and address 9 drops out because its record is
    // still empty.
    const auto keep = BuildSensorsToInsert(ExplorationMode::kNewNetworkKeepSettings, found, records,
                                           saved, EmptyTable());
    ASSERT_EQ(keep.size(), 3u);
    EXPECT_EQ(keep[0].address, 5);
    EXPECT_EQ(FieldText(keep[0].record.name), "Котёл");
    // The record is packed: its floats are compared as values, never bound to a reference.
    EXPECT_EQ(static_cast<float>(keep[0].record.threshold1), 7.0f);
    EXPECT_EQ(static_cast<float>(keep[0].record.threshold2), 9.0f);
    EXPECT_EQ(static_cast<uint32_t>(keep[0].record.relayLinks), saved[4].relayLinks);
    // The passive bit was set in the saved flags and must be gone here, while the sound bit
    // survives.
    EXPECT_EQ(static_cast<uint32_t>(keep[0].record.flags), uint32_t{kSensorSoundThreshold2});
    EXPECT_EQ(keep[1].address, 6);
    EXPECT_EQ(static_cast<float>(keep[1].record.threshold1), 20.0f);  // preset, not the saved record
    // Address 70 is above 65, the highest number FreeSensorNumbers gives out below, yet it is
    // still listed for insertion.
    EXPECT_EQ(keep[2].address, 70);

    // Mode 0 takes nothing from the saved table.
    const auto fresh =
        BuildSensorsToInsert(ExplorationMode::kNewNetwork, found, records, saved, EmptyTable());
    ASSERT_EQ(fresh.size(), 3u);
    EXPECT_EQ(static_cast<uint32_t>(fresh[0].record.flags), kNewSensorFlags);

    // Mode 2: the same serial in the slot is skipped, another serial re-inserted.
    const auto added =
        BuildSensorsToInsert(ExplorationMode::kAddDevices, found, records, EmptyTable(), saved);
    // The table with KEEP in slots 4 and 5 is now the current one. Address 5 matches its slot and
    // is left out, address 6 finds KEEP where OTHER was read and stays in.
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].address, 6);
    EXPECT_EQ(added[1].address, 70);
}

// Relays follow the same serial comparison, with relay n in slot n-1. Of the four addresses, 3
// matches its slot, 4 differs from it, 5 meets an empty slot and 6 has an unread record, which
// leaves 4 and 5.
TEST(BuildRelaysToInsert, SkipsRelaysAlreadyInTheTable) {
    FoundRelayRecords records;
    std::memset(records.data(), 0xFF, sizeof records);
    StoreFieldText(records[3].serial, "R3");
    StoreFieldText(records[4].serial, "R4");
    StoreFieldText(records[5].serial, "R5");
    RelayTable table;
    std::memset(table.data(), 0xFF, sizeof table);
    table[2] = records[3];                   // relay 3 already there
    StoreFieldText(table[3].serial, "OLD");  // relay 4's number holds another relay

    const auto list = BuildRelaysToInsert({3, 4, 5, 6}, records, table);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].address, 4);
    EXPECT_EQ(list[1].address, 5);
    EXPECT_EQ(FieldText(list[1].record.serial), "R5");
    // The name must stay unset in all its bytes, since no text was stored for it.
    for (char c : list[1].record.name) {
        EXPECT_EQ(static_cast<uint8_t>(c), 0xFF);
    }
}

TEST(FreeSensorNumbers, SkipsInstalledSlotsTakenNumbersAnd64) {
    SensorTable table = EmptyTable();
    // Fills slots 0 to 61, which are numbers 1 to 62, and leaves the last two slots empty.
    for (int slot = 0; slot < 62; ++slot) {
        table[slot] = Found("X", "630-08-0", "mgm3", 300.0f);
    }
    table[1] = Empty();  // number 2 free
    // Slot 62 is number 63 but slot 63 is number 65, because 64 is never given out. With slot 1
    // emptied, the free numbers are 2, 63 and 65.
    EXPECT_EQ(FreeSensorNumbers(table, {}), (std::vector<uint8_t>{2, 63, 65}));
    // The second argument removes numbers already handed out, whatever their order.
    EXPECT_EQ(FreeSensorNumbers(table, {63, 2}), (std::vector<uint8_t>{65}));
    EXPECT_TRUE(FreeSensorNumbers(table, {2, 63, 65}).empty());
}

// The arguments are the devices inserted and those still left: 1 of 3 is 33.3 and gives 33, 2 of 3
// is 66.7 and gives 66.
TEST(InsertionProgress, IsTheInsertedShareTruncated) {
    EXPECT_EQ(InsertionProgress(1, 2), 33);
    EXPECT_EQ(InsertionProgress(2, 1), 66);
    EXPECT_EQ(InsertionProgress(3, 0), 100);
}

struct DiagnosticsCase {
    int32_t number;
    int32_t flags;
    std::vector<std::string> expected;  // group text, then child text, per group
};

class DiagnosticsReportTest : public testing::TestWithParam<DiagnosticsCase> {};

TEST_P(DiagnosticsReportTest, GroupAndChildTexts) {
    const DiagnosticsCase& c = GetParam();
    std::vector<std::string> texts;
    // The input triple is slot, number and flag bits. Each resulting line must carry the slot as
    // its index, while its text shows the number.
    for (const DiagnosticsGroup& group :
         GroupDiagnostics({{SlotOfSensorNumber(c.number), c.number, c.flags}})) {
        texts.push_back(group.text);
        for (const DiagnosticsLine& line : group.sensors) {
            EXPECT_EQ(line.index, SlotOfSensorNumber(c.number));
            texts.push_back(line.text);
        }
    }
    EXPECT_EQ(texts, c.expected);
}

// Bits 0 and 1 report a missing threshold 1 or 2, bits 2 and 3 a missing relay, bit 5 an extra
// relay for threshold 2, and bits 6, 7 and 8 an unknown relay 1, 2 or Т. So 0x022 is bits 1 and 5
// and gives two groups, while 0x1C0 is bits 6 to 8 and gives one line naming all three. Numbers
// below 10 are padded to two digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, DiagnosticsReportTest,
    testing::Values(
        DiagnosticsCase{
            5,
            0x003,
            {"Не установлен порог измерения (датчиков 1)", "Датчик 05: не установлен порог 1, 2"}},
        DiagnosticsCase{
            12,
            0x022,
            {"Не установлен порог измерения (датчиков 1)", "Датчик 12: не установлен порог 2",
             "Задано реле при неустановленном пороге (датчиков 1)",
             "Датчик 12: лишнее реле порога 2"}},
        DiagnosticsCase{65,
                        0x00C,
                        {"Не задано реле при установленном пороге (датчиков 1)",
                         "Датчик 65: не задано реле порога 1, 2"}},
        DiagnosticsCase{
            1, 0x100, {"Задано неизвестное реле (датчиков 1)", "Датчик 01: неизвестное реле Т"}},
        DiagnosticsCase{
            2, 0x180, {"Задано неизвестное реле (датчиков 1)", "Датчик 02: неизвестное реле 2, Т"}},
        DiagnosticsCase{
            3,
            0x1C0,
            {"Задано неизвестное реле (датчиков 1)", "Датчик 03: неизвестное реле 1, 2, Т"}},
        DiagnosticsCase{
            4, 0x080, {"Задано неизвестное реле (датчиков 1)", "Датчик 04: неизвестное реле 2"}}));

// Flags 0x005 hold bits 0 and 2, so sensor 3 counts in both groups. The first group therefore has
// three sensors and the second one, and groups without sensors are not returned.
TEST(DiagnosticsReport, CountsEachSensorOncePerGroupInListOrder) {
    const auto groups = GroupDiagnostics({{0, 1, 0x001}, {2, 3, 0x005}, {9, 10, 0x002}});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].text, "Не установлен порог измерения (датчиков 3)");
    ASSERT_EQ(groups[0].sensors.size(), 3u);
    EXPECT_EQ(groups[0].sensors[1].text, "Датчик 03: не установлен порог 1");
    EXPECT_EQ(groups[0].sensors[2].index, 9);
    EXPECT_EQ(groups[1].text, "Не задано реле при установленном пороге (датчиков 1)");
    EXPECT_TRUE(GroupDiagnostics({}).empty());
}

}  // namespace
}  // namespace tavrin
