/*
 * Pins down the small text builders behind the recordings: times, readings, device labels, sound
 * settings and the final bytes of a CSV file. Most tests run a table of inputs against exact
 * strings, blanks included, and add the input to the failure message. The label tests first fill a
 * controller image through the shared fixtures, then look devices up by the number shown to the
 * user, which is not the array index.
 */
#include "recording/csv_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "recording_fixtures.h"

namespace tavrin {
namespace {

using test::kConnectTime;

// Besides the patterns, the table covers the epoch, a leap day, an empty pattern and 4294967295,
// the largest unsigned 32-bit second count, which a signed 32-bit time would turn negative.
TEST(FormatTimeTest, UtcWhateverTheZone) {
    const struct {
        int64_t seconds;
        const char* pattern;
        const char* text;
    } cases[] = {
        {kConnectTime, "%F %T", "2015-03-07 14:05:09"},
        {kConnectTime, "%F-%H-%M-%S", "2015-03-07-14-05-09"},
        {0, "%F %T", "1970-01-01 00:00:00"},
        {1709251199, "%F %T", "2024-02-29 23:59:59"},
        {4294967295, "%F %T", "2106-02-07 06:28:15"},
        {kConnectTime, "", ""},
    };
    // A zone ten hours from UTC makes an accidental local-time conversion visible: 14:05:09 would
    // come out as 00:05:09 of the next day. tzset() makes the C library read the changed variable.
    setenv("TZ", "Asia/Vladivostok", 1);
    tzset();
    for (const auto& c : cases) {
        EXPECT_EQ(FormatTime(c.seconds, c.pattern), c.text) << c.seconds << " " << c.pattern;
    }
    // The environment belongs to the whole process, so the zone is dropped again before other
    // tests run. A failed EXPECT does not return, so this is reached even then.
    unsetenv("TZ");
    tzset();
}

// An empty string is the failure result, both for text over 127 characters and for a time whose
// year does not fit the calendar structure.
TEST(FormatTimeTest, TooLongOrImpossibleGivesEmpty) {
    const std::string longPattern(40, 'F');
    std::string pattern;
    for (char c : longPattern) {
        pattern += std::string("%") + c;  // 40 dates of 10 characters: 400 > 127
    }
    EXPECT_EQ(FormatTime(kConnectTime, pattern.c_str()), "");
    EXPECT_EQ(FormatTime(std::numeric_limits<int64_t>::max(), "%F"), "");
    // Exactly 127 characters still fit.
    const std::string fits(127, 'x');
    EXPECT_EQ(FormatTime(kConnectTime, fits.c_str()), fits);
}

// Magnitude picks the number of decimals: none from 1000, one from 100, two for 12.34, three for
// 1.234, four below 1. The choice precedes rounding, so 999.99 still gets one decimal and prints
// as "1000.0  ". The trailing blanks are part of the result.
TEST(FormatReadingTest, PrecisionBlanksAndDecimalComma) {
    const struct {
        float value;
        const char* reading;
        const char* comma;
    } cases[] = {
        {1000.0f, "1000 ", "1000 "},       {12345.6f, "12346 ", "12346 "},
        {-1500.4f, "-1500 ", "-1500 "},    {123.3f, "123.3  ", "123,3  "},
        {100.0f, "100.0  ", "100,0  "},    {12.34f, "12.34 ", "12,34 "},
        {1.234f, "1.234 ", "1,234 "},      {0.5f, "0.5000 ", "0,5000 "},
        {0.0f, "0.0000 ", "0,0000 "},      {-0.25f, "-0.2500 ", "-0,2500 "},
        {999.99f, "1000.0  ", "1000,0  "},
    };
    for (const auto& c : cases) {
        std::string text = FormatReading(c.value);
        EXPECT_EQ(text, c.reading) << c.value;
        // Converts in place, so the point form has to be checked before this call.
        ToDecimalComma(text);
        EXPECT_EQ(text, c.comma) << c.value;
    }
    EXPECT_EQ(FormatReadingBits(std::bit_cast<uint32_t>(12.5f)), "12.50 ");
}

TEST(ToDecimalCommaTest, ReplacesEveryPoint) {
    std::string text = "1.2.3";
    ToDecimalComma(text);
    EXPECT_EQ(text, "1,2,3");
    std::string empty;
    ToDecimalComma(empty);
    EXPECT_EQ(empty, "");
}

// A sensor's number is its index plus one, except that the last, index 63, is 65. Number 64
// therefore finds no name even with index 63 installed, and numbers outside the table come back as
// bare digits.
TEST(LabelTest, SensorLabels) {
    ControllerData image = test::MakeImage();
    test::InstallSensor(image, {0, "  Котел ", "", "", 0, 0});
    test::InstallSensor(image, {62, "", "", "", 0, 0});
    test::InstallSensor(image, {63, "Last", "", "", 0, 0});
    image.sensors[5].serial[0] = static_cast<char>(0xFF);  // not installed, stale name
    test::SetText(image.sensors[5].name, "Stale");
    const struct {
        unsigned number;
        const char* label;
    } cases[] = {
        {1, "01 'Котел'"}, {63, "63"}, {65, "65 'Last'"}, {6, "06"},
        {2, "02"},         {64, "64"}, {0, "00"},         {300, "300"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeSensorLabel(image, c.number), c.label) << c.number;
    }
    // A name starting with byte 0xFF counts as blank, so the label shrinks to the number although
    // the sensor stays installed.
    image.sensors[0].name[0] = static_cast<char>(0xFF);
    EXPECT_EQ(MakeSensorLabel(image, 1), "01");
}

TEST(LabelTest, RelayLabelsAndReferences) {
    ControllerData image = test::MakeImage();
    test::NameRelay(image, 1, "Fan");
    test::NameRelay(image, 247, " Вытяжка");
    const struct {
        unsigned number;
        const char* label;
    } labels[] = {{1, "001 'Fan'"}, {247, "247 'Вытяжка'"}, {2, "002"}, {0, "000"}, {248, "248"}};
    for (const auto& c : labels) {
        EXPECT_EQ(MakeRelayLabel(image, c.number), c.label) << c.number;
    }
    // References share one value range between two sorts of relay: from 256 on the text is "i" and
    // the value minus 255, so 256 gives i01 and 272 gives i17.
    const struct {
        uint32_t value;
        const char* text;
    } references[] = {{1, "001 'Fan'"}, {255, "255"}, {256, "i01"}, {272, "i17"}};
    for (const auto& c : references) {
        EXPECT_EQ(MakeRelayReference(image, c.value), c.text) << c.value;
    }
}

// Bit 0 stands for П1 and bit 1 for П2; OR-ing in 0xF0 shows that the higher bits do not disturb
// the result.
TEST(FormatSoundSettingTest, TwoBits) {
    const char* expected[] = {"--", "П1", "П2", "П1,2"};
    for (uint32_t bits = 0; bits < 4; ++bits) {
        EXPECT_EQ(FormatSoundSetting(bits), expected[bits]);
        EXPECT_EQ(FormatSoundSetting(bits | 0xF0), expected[bits]) << "other bits ignored";
    }
}

// The expected bytes are spelled out because the source is UTF-8 and the output is not. The empty
// last cell must still leave its separator, and the last line also ends in CR LF.
TEST(CsvBytesTest, Windows1251WithCrLfAndNoBom) {
    const std::string bytes = CsvBytes({JoinCsvCells({"Время", "a", ""}), "н/д"});
    EXPECT_EQ(bytes, "\xC2\xF0\xE5\xEC\xFF;a;\r\n\xED/\xE4\r\n");
}

}  // namespace
}  // namespace tavrin
