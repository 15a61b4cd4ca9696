/*
 * Tests the functions that turn raw record values into the texts shown to the user: numbers,
 * readings, thresholds, sound marks, character fields, table lookups and dates. Most tests run a
 * table of inputs against exact texts, trailing blanks included. Small helpers build records and
 * fields with known padding, because empty slots hold 0xFF bytes while short texts end at a NUL.
 * ComponentText and UnitText combine field trimming with an exact table lookup.
 */
#include "model/text_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

namespace tavrin {
namespace {

// Builds a float from any bit pattern, including NaNs that no ordinary literal can express.
float FloatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

const float kNotSetFloat = FloatFromBits(0xFFFFFFFFu);

// A sensor record with every byte 0xFF, as an empty slot holds it.
SensorRecord BlankRecord() {
    SensorRecord record;
    std::memset(&record, 0xFF, sizeof record);
    return record;
}

// Fills the rest of the field with NULs and drops bytes beyond its width, so a full-width text has
// no terminator.
template <size_t N>
void SetField(char (&field)[N], std::string_view bytes) {
    std::memset(field, 0, N);
    std::memcpy(field, bytes.data(), std::min(bytes.size(), N));
}

// Slots 0 to 62 show slot + 1. Slot 63 shows 65 because 64 is skipped, and slot 70 shows that
// larger slots stay at 65.
TEST(NumberTextTest, SensorNumbersSkip64) {
    const struct {
        unsigned slot;
        const char* text;
    } cases[] = {{0, "01"}, {8, "09"}, {62, "63"}, {63, "65"}, {70, "65"}};
    for (const auto& c : cases) {
        EXPECT_EQ(SensorNumberText(c.slot), c.text) << "slot " << c.slot;
    }
}

TEST(NumberTextTest, RelayAndBuiltInRelayNumbers) {
    // Network relays are passed as zero-based indexes, built-in relays by their number starting at
    // 1.
    EXPECT_EQ(RelayNumberText(0), "001");
    EXPECT_EQ(RelayNumberText(246), "247");
    EXPECT_EQ(BuiltInRelayText(2), "i02");
    EXPECT_EQ(BuiltInRelayText(17), "i17");
}

// References 1 to 255 are shown as three digits. From 256 to 1022 the text is "i" and the
// reference minus 255, so 300 gives i45 and 1022 gives i767. 1023 means no relay.
TEST(NumberTextTest, RelayReferences) {
    const struct {
        uint32_t reference;
        const char* text;
    } cases[] = {
        {7, "007"},   {1, "001"},     {255, "255"}, {256, "i01"},
        {300, "i45"}, {1022, "i767"}, {1023, ""},   {0, ""},  // never sent: shown as no relay
        {1024, ""},                                           // not a 10-bit reference
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RelayReferenceText(c.reference), c.text) << "reference " << c.reference;
    }
}

// The magnitude picks the decimals: none from 1000, one from 100, two from 10, three from 1 and
// four below. The sign is ignored for this choice, which is made before rounding. The form with
// one decimal ends in two blanks, the others in one.
TEST(ReadingFormTest, PrecisionFollowsMagnitude) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {999.95f, "1000.0  "},  // below 1000 as a float, rounds up in the 100s form
        {1000.0f, "1000 "},    {12345.6f, "12346 "}, {100.0f, "100.0  "},    {99.994f, "99.99 "},
        {10.0f, "10.00 "},     {1.0f, "1.000 "},     {0.99994f, "0.9999 "},  {0.0f, "0.0000 "},
        {-0.25f, "-0.2500 "},  {-5.5f, "-5.500 "},   {-150.26f, "-150.3  "}, {-1500.4f, "-1500 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadingForm(c.value), c.text) << "value " << c.value;
    }
}

// Comparisons of NaN with a limit are false, so the order of the magnitude checks decides which
// form it gets; the whole-number form must remain the one it reaches.
TEST(ReadingFormTest, NanAndInfinityTakeTheWholeNumberForm) {
    EXPECT_EQ(ReadingForm(std::numeric_limits<float>::quiet_NaN()), "nan ");
    EXPECT_EQ(ReadingForm(std::numeric_limits<float>::infinity()), "inf ");
    EXPECT_EQ(ReadingForm(-std::numeric_limits<float>::infinity()), "-inf ");
}

TEST(NotSetTest, ComparesBitsNotValue) {
    EXPECT_TRUE(IsNotSet(kNotSetFloat));
    EXPECT_FALSE(IsNotSet(-1.0f));
    // The not-set pattern is a NaN as well, so an isnan check could not tell the two apart.
    EXPECT_FALSE(IsNotSet(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(IsNotSet(0xFFFFFFFFu));
    EXPECT_FALSE(IsNotSet(0xFFFFFFFEu));
}

TEST(ThresholdTextTest, PrefixAndReadingForm) {
    const struct {
        float threshold1;
        float threshold2;
        uint32_t flags;
        const char* text1;
        const char* text2;
    } cases[] = {
        {5.0f, 10.0f, 0, "> 5.000 ", "> 10.00 "},
        {18.0f, 23.0f, kSensorThreshold1Lower, "< 18.00 ", "> 23.00 "},
        {kNotSetFloat, kNotSetFloat, kSensorThreshold1Lower, "", ""},
        {kNotSetFloat, 1500.0f, 0, "", "> 1500 "},
        // -1 as a float is a value; only the all-0xFF pattern means not set.
        {-1.0f, 0.5f, 0, "> -1.000 ", "> 0.5000 "},
    };
    // The lower-limit flag changes only the sign of threshold 1; threshold 2 keeps ">". A
    // threshold that is not set gives an empty text, without a sign, even with the flag on.
    for (const auto& c : cases) {
        SensorRecord record = BlankRecord();
        record.threshold1 = c.threshold1;
        record.threshold2 = c.threshold2;
        record.flags = c.flags;
        EXPECT_EQ(Threshold1Text(record), c.text1);
        EXPECT_EQ(Threshold2Text(record), c.text2);
    }
}

TEST(SoundTextTest, FromSoundBits) {
    const struct {
        uint32_t flags;
        const char* text;
    } cases[] = {
        {0, ""},
        {kSensorSoundThreshold1, "П1"},
        {kSensorSoundThreshold2, "П2"},
        {kSensorSoundThreshold1 | kSensorSoundThreshold2, "П1,2"},
        {0x7FFFFFFE, "П1,2"},  // other bits play no part
        {kSensorPassive | kSensorThreshold1Lower, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SoundText(c.flags), c.text) << "flags " << c.flags;
    }
}

// A first byte of 0xFF makes the whole field empty, even with letters after it. Otherwise the text
// ends at a NUL or at the full width, loses white space at both ends and is converted from
// Windows-1251 to UTF-8. The literal with "ABC" is split because A, B and C would otherwise be
// read as further hex digits of the escape.
TEST(FieldTextTest, EightCharacterFields) {
    const struct {
        std::string bytes;  // up to 8 bytes; the rest of the field is NUL
        const char* text;
    } cases[] = {
        {"\xFF", ""},  // empty slot
        {"\xFF"
         "ABC",
         ""},                                             // first byte decides
        {"  AB12  ", "AB12"},                             // blank padded
        {std::string("AB\0zzzzz", 8), "AB"},              // NUL ends the text
        {"ABCDEFGH", "ABCDEFGH"},                         // full width, no NUL
        {"", ""},                                         // all NUL
        {"\t Q7 \r", "Q7"},                               // any white space trimmed
        {"\xC4\xE0\xF2\xF7\xE8\xEA", "Датчик"},           // Windows-1251 name
        {"A\xFF", "Aя"},                                  // 0xFF later is a letter
        {"\xCA\xEE\xF2\xE5\xEB\x20\x31\x20", "Котел 1"},  // Cyrillic, trailing blank
    };
    for (const auto& c : cases) {
        char field[8];
        SetField(field, c.bytes);
        EXPECT_EQ(FieldText(field), c.text) << "bytes '" << c.bytes << "'";
    }
}

TEST(FieldTextTest, SixteenCharacterFieldKeepsItsWidth) {
    SensorRecord record = BlankRecord();
    std::memcpy(record.cas, "1234567890ABCDEF", 16);  // no NUL: the next field must not leak
    EXPECT_EQ(FieldText(record.cas), "1234567890ABCDEF");
}

TEST(FieldTextTest, StoreConvertsAndPads) {
    char field[8];
    // The filler is neither NUL nor blank, so padding that was not written shows up in the
    // comparison.
    std::memset(field, 0x55, sizeof field);
    EXPECT_TRUE(StoreFieldText(field, "Датчик"));
    EXPECT_EQ(std::string(field, 8), std::string("\xC4\xE0\xF2\xF7\xE8\xEA\0\0", 8));
    EXPECT_EQ(FieldText(field), "Датчик");

    // Eight Cyrillic letters are sixteen UTF-8 bytes but fit eight places.
    EXPECT_TRUE(StoreFieldText(field, "Вентиляц"));
    EXPECT_EQ(FieldText(field), "Вентиляц");

    // Ten letters do not fit; the call fails without touching the field, which still holds the
    // previous text.
    EXPECT_FALSE(StoreFieldText(field, "Вентиляция"));
    EXPECT_EQ(FieldText(field), "Вентиляц");
}

// The field text is trimmed first and then matched as a whole, so padding is harmless but the
// prefix "74-98" finds nothing. An unknown CAS gives an empty text.
TEST(ComponentTextTest, LooksUpTrimmedCas) {
    const struct {
        std::string cas;
        const char* text;
    } cases[] = {
        {"74-98-6", "C3H8"},  // first of the two rows, never "CH"
        {"  630-08-0  ", "CO"},
        {"86290-81-5", "Бензин"},
        {"NOx", "NOx"},
        {"74-98", ""},  // exact match only
        {"1-2-3", ""},
        {"\xFF", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SensorRecord record = BlankRecord();
        SetField(record.cas, c.cas);
        EXPECT_EQ(ComponentText(record), c.text) << "cas '" << c.cas << "'";
    }
}

TEST(UnitTextTest, LooksUpTrimmedCode) {
    const struct {
        std::string code;
        const char* text;
    } cases[] = {
        {"LEL", "%НКПР"},      {"percentV", "% об."}, {" ppm ", "ppm"},
        {"SumMPC", "%SumMPC"}, {"lel", ""},  // codes are matched exactly; callers show the raw code
        {"furlong", ""},       {"\xFF", ""},
    };
    for (const auto& c : cases) {
        SensorRecord record = BlankRecord();
        SetField(record.unitCode, c.code);
        EXPECT_EQ(UnitText(record), c.text) << "code '" << c.code << "'";
    }
}

TEST(CalibrationDateTest, FormatsUtcWhateverTheLocalZone) {
    const char* saved = std::getenv("TZ");
    // The value is copied because a later setenv may invalidate the pointer returned by getenv.
    const std::string savedZone = saved ? saved : "";
    // The zone belongs to the whole process, so it has to be restored below or later tests would
    // run in it.
    setenv("TZ", "Asia/Vladivostok", 1);  // UTC+10: a local date would move forward
    tzset();
    // 86399 is the last second of the first day in UTC but already the next day at UTC+10.
    // 0xFFFFFFFF is formatted as an ordinary date here, not treated as not set, and must not be
    // read as a negative number.
    const struct {
        uint32_t seconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01"},          {86399, "1970-01-01"},       {86400, "1970-01-02"},
        {1700000000, "2023-11-14"}, {0xFFFFFFFFu, "2106-02-07"},
    };
    for (const auto& c : cases) {
        // EXPECT rather than ASSERT lets the test go on after a mismatch and reach the code that
        // restores the zone.
        EXPECT_EQ(CalibrationDateText(c.seconds), c.text) << c.seconds;
    }
    // A variable that was unset is removed again, since an empty TZ is not the same as none.
    if (saved) {
        setenv("TZ", savedZone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
}  // namespace tavrin
