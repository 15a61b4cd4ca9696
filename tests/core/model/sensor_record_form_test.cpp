/*
 * Tests the path from a stored sensor record to editable form input and back to record bytes.
 * SensorSettingsOf and SensorEntryOf turn a record into texts and values, and the matching Apply
 * functions write the edited input over a copy of that record. Most checks compare bytes rather
 * than values, because unset floats are NaN patterns and padding differs between fields. The rest
 * covers number parsing, name rules, questions about limits and thresholds, relay choice lists and
 * gas presets.
 */
#include "model/sensor_record_form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "model/text_forms.h"
#include "platform/cp1251.h"

namespace tavrin {
namespace {

constexpr uint32_t kNotSetBits = 0xFFFFFFFFu;

// Copies the representation so that floats can be compared bit for bit; the not-set pattern is a
// NaN and would not compare equal even to itself.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Takes the whole array, so padding blanks, NULs and 0xFF bytes take part in the comparison
// instead of ending the string early.
template <size_t N>
std::string Bytes(const char (&field)[N]) {
    return std::string(field, N);
}

// A record as a controller keeps it: codes blank-padded, the name NUL-padded, relay links
// with both reserved high bits set.
SensorRecord StoredRecord() {
    SensorRecord record;
    // Starting from 0xFF leaves every field not assigned below, such as extension, in the not-set
    // state.
    std::memset(&record, 0xFF, sizeof record);
    std::memcpy(record.serial, "N0000001", 8);
    std::memcpy(record.cas, "630-08-0        ", 16);
    std::memcpy(record.unitCode, "mgm3    ", 8);
    std::memcpy(record.name, "CO-1\0\0\0\0", 8);
    record.calibrationDate = 1700000000;
    record.range = 300.0f;
    record.threshold1 = 12.345f;  // shown rounded as "12.35"
    record.threshold2 = 100.0f;
    // Three 10-bit links share the word: the fault relay from bit 20, threshold 2 from bit 10 and
    // threshold 1 from bit 0. With 1023 for no relay, this gives 0xFFFFFC01, meaning relay 1 on
    // threshold 1 and none on the others.
    record.relayLinks = 0xC0000000u | kNoRelay << 20 | kNoRelay << 10 | 1u;
    record.flags = kSensorSoundThreshold1;
    return record;
}

// One edit of the form and its effect on the record. Both functions start from the same stored
// record, so a case states only the difference it causes.
struct SettingsCase {
    const char* what;
    std::function<void(SensorSettingsInput&)> edit;
    std::function<void(SensorRecord&)> expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// a raw dump of the struct.
void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.what;
}

class SensorSettingsBuild : public testing::TestWithParam<SettingsCase> {};

TEST_P(SensorSettingsBuild, InputsGiveTheseRecordBytes) {
    const SettingsCase& c = GetParam();
    const SensorRecord asRead = StoredRecord();
    // The input begins as the texts shown for the record, so fields the case does not edit go back
    // exactly as displayed. That must not alter them: threshold 1 is 12.345f, shown as "12.35",
    // and has to keep its original bits.
    SensorSettingsInput input = SensorSettingsOf(asRead);
    c.edit(input);
    SensorRecord built = asRead;
    ApplySensorSettings(built, input);
    SensorRecord expected = asRead;
    c.expected(expected);
    EXPECT_TRUE(SameRecord(built, expected))
        << "t1 " << Bits(built.threshold1) << " t2 " << Bits(built.threshold2) << " links "
        << built.relayLinks << " flags " << built.flags << " name " << Bytes(built.name);
}

void Nothing(SensorRecord&) {}

// Clearing a threshold means writing four 0xFF bytes, whether the text is zero, negative, empty or
// no number. Built-in relay k is coded as 255 + k, so i02 is 257 and i17 is 272. Resetting the
// threshold 1 relay puts 1023 in the low bits, which turns 0xFFFFFC01 into 0xFFFFFFFF. The two
// high bits stay set in each relay case.
INSTANTIATE_TEST_SUITE_P(
    Cases, SensorSettingsBuild,
    testing::Values(
        SettingsCase{"unchanged", [](SensorSettingsInput&) {}, Nothing},
        SettingsCase{"threshold 1 typed",
                     [](SensorSettingsInput& in) { in.alarm.threshold1 = "150"; },
                     [](SensorRecord& r) { r.threshold1 = 150.0f; }},
        SettingsCase{"threshold with blanks",
                     [](SensorSettingsInput& in) { in.alarm.threshold2 = "  7.5 "; },
                     [](SensorRecord& r) { r.threshold2 = 7.5f; }},
        SettingsCase{"comma stops the number",
                     [](SensorSettingsInput& in) { in.alarm.threshold1 = "2,5"; },
                     [](SensorRecord& r) { r.threshold1 = 2.0f; }},
        SettingsCase{"zero clears", [](SensorSettingsInput& in) { in.alarm.threshold1 = "0"; },
                     [](SensorRecord& r) { std::memset(&r.threshold1, 0xFF, 4); }},
        SettingsCase{"negative clears", [](SensorSettingsInput& in) { in.alarm.threshold2 = "-5"; },
                     [](SensorRecord& r) { std::memset(&r.threshold2, 0xFF, 4); }},
        SettingsCase{"emptied clears", [](SensorSettingsInput& in) { in.alarm.threshold2 = ""; },
                     [](SensorRecord& r) { std::memset(&r.threshold2, 0xFF, 4); }},
        SettingsCase{"no number clears",
                     [](SensorSettingsInput& in) { in.alarm.threshold1 = "abc"; },
                     [](SensorRecord& r) { std::memset(&r.threshold1, 0xFF, 4); }},
        SettingsCase{"lower limit direction",
                     [](SensorSettingsInput& in) { in.alarm.threshold1Lower = true; },
                     [](SensorRecord& r) { r.flags |= kSensorThreshold1Lower; }},
        SettingsCase{
            "threshold 1 relay to built-in i02",
            [](SensorSettingsInput& in) { in.alarm.threshold1Relay = 257; },
            [](SensorRecord& r) { r.relayLinks = 0xC0000000u | 1023u << 20 | 1023u << 10 | 257u; }},
        SettingsCase{
            "threshold 2 relay to network relay 5",
            [](SensorSettingsInput& in) { in.alarm.threshold2Relay = 5; },
            [](SensorRecord& r) { r.relayLinks = 0xC0000000u | 1023u << 20 | 5u << 10 | 1u; }},
        SettingsCase{
            "alarm relay to i17", [](SensorSettingsInput& in) { in.alarm.faultRelay = 272; },
            [](SensorRecord& r) { r.relayLinks = 0xC0000000u | 272u << 20 | 1023u << 10 | 1u; }},
        SettingsCase{"threshold 1 relay reset",
                     [](SensorSettingsInput& in) { in.alarm.threshold1Relay = kNoRelay; },
                     [](SensorRecord& r) { r.relayLinks = 0xFFFFFFFFu; }},
        SettingsCase{"sound on threshold 2 only",
                     [](SensorSettingsInput& in) {
                         // The stored record sounds on threshold 1 only, so this case has to clear
                         // one bit and set the other.
                         in.alarm.sound1 = false;
                         in.alarm.sound2 = true;
                     },
                     [](SensorRecord& r) { r.flags = kSensorSoundThreshold2; }},
        SettingsCase{"semicolons already dropped",
                     [](SensorSettingsInput& in) { in.name = CleanSensorName(" a;b "); },
                     [](SensorRecord& r) { std::memcpy(r.name, "ab\0\0\0\0\0\0", 8); }},
        SettingsCase{"Cyrillic name in Windows-1251",
                     [](SensorSettingsInput& in) { in.name = "Котел"; },
                     [](SensorRecord& r) { std::memcpy(r.name, "\xCA\xEE\xF2\xE5\xEB\0\0\0", 8); }},
        SettingsCase{"emptied name", [](SensorSettingsInput& in) { in.name = "  "; },
                     [](SensorRecord& r) { std::memset(r.name, 0xFF, 8); }}),
    [](const testing::TestParamInfo<SettingsCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a test name, so "threshold 1
        // typed" becomes "threshold_1_typed". Two cases must not become equal after this
        // replacement, because names have to be unique within the suite.
        std::string name = info.param.what;
        for (char& c : name) {
            // The cast matters because isalnum is undefined for negative char values other than
            // EOF.
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(SensorRecordForm, ShowsTheRecordsSettings) {
    const SensorSettingsInput shown = SensorSettingsOf(StoredRecord());
    EXPECT_EQ(shown.name, "CO-1");
    EXPECT_EQ(shown.alarm.threshold1, "12.35");
    // The form shows the reading text without its trailing blanks.
    EXPECT_EQ(shown.alarm.threshold2, "100.0");
    EXPECT_EQ(shown.alarm.threshold1Relay, 1u);
    EXPECT_EQ(shown.alarm.threshold2Relay, kNoRelay);
    EXPECT_EQ(shown.alarm.faultRelay, kNoRelay);
    EXPECT_TRUE(shown.alarm.sound1);
    EXPECT_FALSE(shown.alarm.sound2);
    EXPECT_FALSE(shown.alarm.threshold1Lower);
}

TEST(SensorRecordForm, NamesLoseSemicolonsAndAreCountedInWindows1251Bytes) {
    EXPECT_EQ(CleanSensorName("  a;b; "), "ab");
    EXPECT_EQ(CleanSensorName(";;;"), "");
    EXPECT_TRUE(SensorNameFits("12345678"));
    EXPECT_FALSE(SensorNameFits("123456789"));
    EXPECT_TRUE(SensorNameFits("ДатчикАБ"));    // 8 letters, 16 UTF-8 bytes
    EXPECT_FALSE(SensorNameFits("ДатчикАБВ"));  // 9 letters
    // The raw text has nine characters and would not fit; cleaning removes the semicolon first and
    // leaves eight.
    EXPECT_TRUE(SensorNameFits(CleanSensorName("Датчик;АБ")));
}

// In Windows-1251 the small letter "я" is byte 0xFF, which marks a field as empty when it comes
// first. Leading blanks are ignored in the check, the capital "Я" is another byte, and a later "я"
// does no harm.
TEST(SensorRecordForm, TextsBeginningWithTheReservedByteAreRecognised) {
    EXPECT_TRUE(StartsWithReservedByte("ячейка"));
    EXPECT_TRUE(StartsWithReservedByte("  ячейка"));
    EXPECT_FALSE(StartsWithReservedByte("Ячейка"));
    EXPECT_FALSE(StartsWithReservedByte("котел я"));
    EXPECT_FALSE(StartsWithReservedByte(""));
}

// Reading stops at the first character that cannot continue the number, and yields 0 when nothing
// usable was read. "0x10" therefore gives the 0 before the x, and "1e39" gives 0 although a double
// could hold it, because it exceeds the float range.
TEST(SensorRecordForm, DecimalsAreReadAsFarAsTheyGo) {
    const struct {
        const char* text;
        double value;
    } cases[] = {{"150", 150},  {" 7.5", 7.5}, {"2,5", 2},    {"-5", -5}, {"+3", 3}, {".5", 0.5},
                 {"-.5", -0.5}, {"1e2", 100},  {"12abc", 12}, {"abc", 0}, {"", 0},   {"-", 0},
                 {"inf", 0},    {"nan", 0},    {"1e39", 0},   {"0x10", 0}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ReadDecimal(c.text), c.value) << c.text;
    }
}

// Unlike ReadDecimal, this parser rejects text with anything left over: "1,5" fails here instead
// of giving 1. Blanks around the number are accepted, blanks inside are not.
TEST(SensorRecordForm, NumberFieldsTakeOnlyWholeNumbers) {
    const struct {
        const char* text;
        bool ok;
        float value;
    } cases[] = {{"12.5", true, 12.5f},    {" 0 ", true, 0.0f}, {"+3", true, 3.0f},
                 {"-1e3", true, -1000.0f}, {"1,5", false, 0},   {"", false, 0},
                 {"abc", false, 0},        {"nan", false, 0},   {"inf", false, 0},
                 {"1e39", false, 0},       {"5 5", false, 0}};
    for (const auto& c : cases) {
        // No case expects -77, so a parser that reports success without writing the value is
        // caught.
        float value = -77.0f;
        EXPECT_EQ(ParseNumberField(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// The text must carry enough digits to restore the same bits, yet stay short: 0.14f is written as
// "0.14", not with the digits of its binary expansion.
TEST(SensorRecordForm, NumberFieldTextsReadBackAsTheSameFloat) {
    for (float value : {0.0f, 0.14f, 0.1f, 300.0f, 1234.567f, -2.5f, 5000.0f, 3.4e38f}) {
        float back = 0;
        ASSERT_TRUE(ParseNumberField(NumberFieldText(value), back)) << NumberFieldText(value);
        EXPECT_EQ(Bits(back), Bits(value)) << NumberFieldText(value);
    }
    EXPECT_EQ(NumberFieldText(300.0f), "300");
    EXPECT_EQ(NumberFieldText(0.14f), "0.14");
}

TEST(SensorRecordForm, ANewEnteredRecordIsEmptyButActiveWithSound) {
    const SensorRecord record = NewEnteredSensorRecord();
    // All bits are set except bit 0 and bit 31.
    EXPECT_EQ(record.flags, 0x7FFFFFFEu);
    SensorRecord expected;
    std::memset(&expected, 0xFF, sizeof expected);
    expected.flags = 0x7FFFFFFEu;
    EXPECT_TRUE(SameRecord(record, expected));
}

// Input for a complete new sensor. The threshold 1 relay, the fault relay and the lower-limit
// direction are left at their defaults, which the tests below expect to mean no relay and an upper
// threshold.
SensorEntryInput EnteredCo() {
    SensorEntryInput input;
    input.cas = "630-08-0";
    input.name = "Котел";
    // A single blank counts as text and is padded to eight blanks, whereas an empty CAS or unit
    // leaves 0xFF bytes.
    input.serial = " ";
    input.units = "mgm3";
    input.upperLimit = 300.0f;
    input.lowerLimit = 0.0f;
    input.calibrationDate = 1700000000;
    input.alarm.threshold1 = "20";
    input.alarm.threshold2 = "100";
    input.alarm.threshold2Relay = 258;
    input.alarm.sound1 = true;
    input.alarm.sound2 = true;
    return input;
}

TEST(SensorRecordForm, AnEnteredSensorIsBuiltFieldByField) {
    SensorRecord record = NewEnteredSensorRecord();
    ApplySensorEntry(record, EnteredCo());
    EXPECT_EQ(Bytes(record.serial), std::string(8, ' '));
    EXPECT_EQ(Bytes(record.cas), "630-08-0        ");
    EXPECT_EQ(Bytes(record.unitCode), "mgm3    ");
    // The name is padded with NULs, while the serial, CAS and unit code above are padded with
    // blanks.
    EXPECT_EQ(Bytes(record.name), std::string("\xCA\xEE\xF2\xE5\xEB\0\0\0", 8));
    EXPECT_EQ(record.calibrationDate, 1700000000u);
    EXPECT_EQ(record.range, 300.0f);
    EXPECT_EQ(record.extension, 0.0f);
    EXPECT_EQ(record.threshold1, 20.0f);
    EXPECT_EQ(record.threshold2, 100.0f);
    // The two high bits come from the all-0xFF new record and survive the update; 258 is built-in
    // relay i03.
    EXPECT_EQ(record.relayLinks, 0xC0000000u | 1023u << 20 | 258u << 10 | 1023u);
    EXPECT_EQ(record.flags, 0x7FFFFFFEu);
}

TEST(SensorRecordForm, EmptyEntryTextsAndOverlongCodes) {
    SensorRecord record = NewEnteredSensorRecord();
    SensorEntryInput input = EnteredCo();
    input.cas = "";
    input.units = "";
    input.name = "";
    // Overlong codes are cut to the field width without an error: eight characters for the serial,
    // sixteen for the CAS.
    input.serial = "SN-0123456789";
    ApplySensorEntry(record, input);
    EXPECT_EQ(Bytes(record.cas), std::string(16, '\xFF'));
    EXPECT_EQ(Bytes(record.unitCode), std::string(8, '\xFF'));
    EXPECT_EQ(Bytes(record.name), std::string(8, '\xFF'));
    EXPECT_EQ(Bytes(record.serial), "SN-01234");

    input.cas = "12345-67-8901234567";
    // The second call reuses the same record, so it must also overwrite the 0xFF bytes that the
    // empty CAS left behind.
    ApplySensorEntry(record, input);
    EXPECT_EQ(Bytes(record.cas), "12345-67-8901234");
}

TEST(SensorRecordForm, AnEntryLeftAsShownRebuildsTheSameBytes) {
    // Texts padded with NULs where the station would pad with blanks, thresholds the reading
    // form rounds.
    SensorRecord stored = StoredRecord();
    std::memcpy(stored.cas, "630-08-0\0\0\0\0\0\0\0\0", 16);
    stored.range = 0.14f;
    stored.extension = 0.02f;
    // The form shows four decimals below 1, so parsing the untouched text again would store
    // 0.1235f and lose the original value.
    stored.threshold1 = 0.123456f;
    stored.threshold2 = 12.345f;
    const SensorEntryInput input = SensorEntryOf(stored);
    EXPECT_EQ(input.cas, "630-08-0");
    SensorRecord built = stored;
    ApplySensorEntry(built, input);
    EXPECT_TRUE(SameRecord(built, stored));
}

TEST(SensorRecordForm, LimitsNotSetAreShownAndWrittenAsZero) {
    SensorRecord stored = StoredRecord();
    // The other limit, extension, is already not set, because StoredRecord never assigns it.
    std::memset(&stored.range, 0xFF, 4);
    const SensorEntryInput input = SensorEntryOf(stored);
    EXPECT_EQ(input.upperLimit, 0.0f);
    EXPECT_EQ(input.lowerLimit, 0.0f);
    SensorRecord built = stored;
    ApplySensorEntry(built, input);
    EXPECT_EQ(Bits(built.range), Bits(0.0f));
    EXPECT_EQ(Bits(built.extension), Bits(0.0f));
    // The rebuilt range is a real 0, no longer not set, so thresholds 12.345 and 100 both lie
    // above it.
    EXPECT_EQ(LimitQuestions(built),
              (std::vector<SensorQuestion>{SensorQuestion::kThreshold1AboveLimit,
                                           SensorQuestion::kThreshold2AboveLimit}));
}

TEST(SensorRecordForm, QuestionsFollowLimitsAndRelays) {
    SensorRecord record = StoredRecord();
    EXPECT_TRUE(LimitQuestions(record).empty());
    record.threshold1 = 301.0f;
    record.threshold2 = 400.0f;
    EXPECT_EQ(LimitQuestions(record),
              (std::vector<SensorQuestion>{SensorQuestion::kThreshold1AboveLimit,
                                           SensorQuestion::kThreshold2AboveLimit}));
    record.threshold1 = 300.0f;  // equal to the limit is allowed
    EXPECT_EQ(LimitQuestions(record),
              std::vector<SensorQuestion>{SensorQuestion::kThreshold2AboveLimit});
    // Without an upper limit there is nothing to compare with, so even a threshold of 400 raises
    // no question.
    std::memset(&record.range, 0xFF, 4);
    EXPECT_TRUE(LimitQuestions(record).empty());

    record = StoredRecord();
    EXPECT_TRUE(MissingThresholdQuestions(record).empty());
    std::memset(&record.threshold1, 0xFF, 4);
    std::memset(&record.threshold2, 0xFF, 4);
    // Threshold 1 has relay 1 linked and needs a value; threshold 2 is missing too, but has no
    // relay and raises no question.
    EXPECT_EQ(MissingThresholdQuestions(record),
              std::vector<SensorQuestion>{SensorQuestion::kThreshold1Missing});
    record.relayLinks = kNoRelay << 20 | 7u << 10 | 1u;
    EXPECT_EQ(MissingThresholdQuestions(record),
              (std::vector<SensorQuestion>{SensorQuestion::kThreshold1Missing,
                                           SensorQuestion::kThreshold2Missing}));
    record.relayLinks = 7u << 20 | kNoRelay << 10 | kNoRelay;  // the alarm relay needs none
    EXPECT_TRUE(MissingThresholdQuestions(record).empty());
}

std::vector<std::string> Texts(const RelayChoices& choices) {
    std::vector<std::string> texts;
    for (const RelayChoice& item : choices.items) {
        texts.push_back(item.text);
    }
    return texts;
}

TEST(SensorRecordForm, RelayChoicesOfTheLargeModel) {
    // The callback takes a zero-based index, while references and texts start at 1: index 4 is
    // relay "005".
    auto installed = [](int index) { return index == 0 || index == 4 || index == 246; };
    const RelayChoices choices = MakeRelayChoices(5, 16, installed);
    std::vector<std::string> expected = {"не уст."};
    // Built-in relay i01 is not offered, so the built-in items start at k = 2.
    for (int k = 2; k <= 16; ++k) {
        expected.push_back("встр. " + BuiltInRelayText(k));
    }
    expected.insert(expected.end(), {"001", "005", "247"});
    EXPECT_EQ(Texts(choices), expected);
    EXPECT_EQ(choices.items[1].reference, 257u);
    EXPECT_EQ(choices.items[15].reference, 271u);
    EXPECT_EQ(choices.items.back().reference, 247u);
    // Item 0 is "not set", items 1 to 15 are i02 to i16, and item 16 is relay 001, which puts
    // relay 005 at 17.
    ASSERT_EQ(choices.selected, 17);
    EXPECT_EQ(choices.items[17].text, "005");
    EXPECT_EQ(MakeRelayChoices(kNoRelay, 16, installed).selected, 0);
}

TEST(SensorRecordForm, RelayChoicesOfTheCompactModelOfferI17) {
    const RelayChoices choices = MakeRelayChoices(272, 17, [](int) { return false; });
    // One "not set" item plus i02 to i17 makes 17, with reference 272 in the last place.
    ASSERT_EQ(choices.items.size(), 17u);
    EXPECT_EQ(choices.items.back().text, "встр. i17");
    EXPECT_EQ(choices.selected, 16);
}

// A current link outside the list gets an extra item at the end, so that opening and saving the
// form does not silently change it. The list normally has 17 items here: "not set", fifteen
// built-in relays and relay 001. Reference 272 would be i17, which is not listed when the model
// has 16 built-in relays.
TEST(SensorRecordForm, ALinkToARelayNotListedIsShownAndKept) {
    const struct {
        uint32_t current;
        const char* text;
    } cases[] = {{9, "?? 009"}, {256, "?? 256"}, {272, "?? 272"}, {0, "?? 000"}};
    for (const auto& c : cases) {
        const RelayChoices choices = MakeRelayChoices(c.current, 16, [](int i) { return i == 0; });
        ASSERT_EQ(choices.items.size(), 18u) << c.text;
        EXPECT_EQ(choices.selected, 17) << c.text;
        EXPECT_EQ(choices.items.back().text, c.text);
        EXPECT_EQ(choices.items.back().reference, c.current);
    }
}

TEST(SensorRecordForm, PresetsOfferTheGasRowsAndFindTheLastWithTheCas) {
    EXPECT_EQ(GasPresetText(GasPresetTable[0]), "NO2 (10102-44-0)");
    // This search prefers the last matching row, whereas FindGasPreset returns the first, row 9,
    // for the same CAS.
    EXPECT_EQ(GasPresetIndexForCas("74-98-6"), 12u);  // CH, the later of two rows
    EXPECT_EQ(GasPresetTable[12].formula, "CH");
    EXPECT_EQ(GasPresetIndexForCas("630-08-0"), 14u);
    EXPECT_EQ(GasPresetIndexForCas("xxxxx-xx-x"), 38u);
    // 0 is returned when nothing matches, but it is also the index of the NO2 row, so the result
    // alone does not tell whether the CAS was found.
    EXPECT_EQ(GasPresetIndexForCas("MPC"), 0u);  // not offered
    EXPECT_EQ(GasPresetIndexForCas(""), 0u);
}

TEST(SensorRecordForm, APresetFillsComponentUnitsLimitsAndThresholds) {
    SensorRecord record = StoredRecord();
    // StoredRecord leaves extension not set; a real value makes it visible that the preset resets
    // it to 0.
    record.extension = 5.0f;
    const SensorRecord before = record;
    ApplyGasPreset(record, GasPresetTable[6]);  // O2
    EXPECT_EQ(Bytes(record.cas), "7782-44-7       ");
    EXPECT_EQ(Bytes(record.unitCode), "percentV");
    EXPECT_EQ(record.extension, 0.0f);
    EXPECT_EQ(record.range, 32.0f);
    EXPECT_EQ(record.threshold1, 18.0f);
    EXPECT_EQ(record.threshold2, 23.0f);
    // Only the direction bit may change; the sound bits and the others keep their state.
    EXPECT_EQ(record.flags, before.flags | kSensorThreshold1Lower);
    EXPECT_EQ(Bytes(record.serial), Bytes(before.serial));
    EXPECT_EQ(Bytes(record.name), Bytes(before.name));
    EXPECT_EQ(record.relayLinks, before.relayLinks);
    EXPECT_EQ(record.calibrationDate, before.calibrationDate);

    // Applied on top of the O2 preset, so old thresholds and the lower-limit bit must be removed,
    // not just left alone.
    ApplyGasPreset(record, GasPresetTable[5]);  // He: no thresholds
    EXPECT_EQ(Bits(record.threshold1), kNotSetBits);
    EXPECT_EQ(Bits(record.threshold2), kNotSetBits);
    EXPECT_EQ(record.flags & kSensorThreshold1Lower, 0u);
    EXPECT_EQ(FieldText(record.cas), "7440-59-7");
}

}  // namespace
}  // namespace tavrin
