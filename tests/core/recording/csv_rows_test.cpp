/*
 * Checks whole CSV rows and their headers: the measurement row of one sensor, and the journal row
 * that packs consecutive sensors into label and reading pairs. Each row is built from a controller
 * image prepared by the fixtures and compared as one string, so cell order, blanks and separators
 * all count. Header and journal row must agree on the number of separators, or the columns would
 * shift.
 */
#include "recording/csv_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "recording_fixtures.h"

namespace tavrin {
namespace {

// Status bits are tried in a fixed order. 0x13 on a passive sensor has several conditions at once,
// and bit 0x01 wins; 0x30 has both threshold bits, and threshold 2 wins unless the sensor is
// passive. The compact flag changes the meaning of 0x80 and 0x40. Bit 0x04 alone still reads as
// active.
TEST(SensorStateTextTest, FirstMatchingConditionWins) {
    const struct {
        uint8_t status;
        bool passive;
        bool compact;
        const char* text;
    } cases[] = {
        {0x00, false, false, "активный"},
        {0x04, false, false, "активный"},
        {0x01, false, false, "датчик не отвечает"},
        {0x13, true, false, "датчик не отвечает"},
        {0x02, false, true, "датчик неисправен"},
        {0x80, false, false, "новый сенсор"},
        {0x80, false, true, "короткое замыкание"},
        {0xC0, false, true, "короткое замыкание"},
        {0x40, false, false, "новый серийный номер"},
        {0x40, false, true, "переполнение"},
        {0x30, true, false, "пассивный"},
        {0x30, false, false, "превышен порог 2"},
        {0x10, false, true, "превышен порог 1"},
    };
    for (const auto& c : cases) {
        // The cast makes the status print as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(SensorStateText(c.status, c.passive, c.compact), c.text)
            << int(c.status) << " passive " << c.passive << " compact " << c.compact;
    }
}

// Known CAS numbers and units are translated, unknown ones pass through as they are. Missing names
// and components get placeholders, while a missing unit leaves its cell empty. Status 0x01 shows
// "н/д" despite the stored 5.0. Readings lose the trailing blanks that the journal row keeps.
TEST(MeasurementRowTest, CellsOfOneSensor) {
    ControllerData image = test::MakeImage();
    test::InstallSensor(image, {0, " Котел ", "10102-44-0", "mgm3", 123.3f, 0x04});
    test::InstallSensor(image, {1, "", "", "", 5.0f, 0x01});
    test::InstallSensor(image, {2, "X", "999-99-9", "furlong", 1.234f, 0x14});
    test::InstallSensor(image, {63, "", "", "", 0.5f, 0x04});
    const int64_t now = test::kConnectTime;
    EXPECT_EQ(MeasurementRow(image, 0, now),
              "2015-03-07 14:05:09;01;Котел;NO2;123,3;мг/м3;активный");
    EXPECT_EQ(MeasurementRow(image, 1, now),
              "2015-03-07 14:05:09;02;<не установлено>;<неизвестный>;н/д;;датчик не отвечает");
    EXPECT_EQ(MeasurementRow(image, 2, now),
              "2015-03-07 14:05:09;03;X;999-99-9;1,234;furlong;превышен порог 1");
    EXPECT_EQ(MeasurementRow(image, 63, now),
              "2015-03-07 14:05:09;65;<не установлено>;<неизвестный>;0,5000;;активный");
}

TEST(HeadersTest, Texts) {
    EXPECT_EQ(MeasurementsHeader(), "Время;Адрес;Название;Компонент;Показания;Ед.изм.;Состояние");
    EXPECT_EQ(EventJournalHeader(), "Время;Событие");
    const std::string header = MeJournalHeader();
    // 28 separators make 29 cells: the time and 14 pairs of label and reading.
    EXPECT_EQ(std::count(header.begin(), header.end(), ';'), 28);
    EXPECT_TRUE(header.starts_with("Время;Датчик;Показания;Датчик;Показания;")) << header;
    EXPECT_TRUE(header.ends_with(";Датчик;Показания")) << header;
}

TEST(MeJournalRowTest, LabelsReadingsAndEmptySlots) {
    ControllerData image = test::MakeImage();
    test::InstallSensor(image, {60, "A", "", "", 0, 0});
    test::InstallSensor(image, {63, "Z", "", "", 0, 0});
    ControllerMeJournalRecord record{};
    record.time = test::kConnectTime;
    record.firstSlot = 60;
    // A reading with all bits set marks an empty slot, whose label and reading cells both stay
    // blank. Everything is set empty first, then four slots are filled.
    for (float& reading : record.readings) {
        reading = std::bit_cast<float>(0xFFFFFFFFu);
    }
    record.readings[0] = 123.3f;
    record.readings[2] = 0.5f;
    record.readings[3] = 12.34f;
    record.readings[4] = 1000.0f;
    const std::string row = MeJournalRow(image, record);
    // Reading i belongs to slot 60 + i, capped at the last slot, 63. Reading 3 is thus sensor 65,
    // and reading 4, which would be slot 64, is labelled 65 again. The nine empty pairs left give
    // the 18 separators.
    EXPECT_EQ(row, "2015-03-07 14:05:09;61 'A';123,3  ;;;63;0,5000 ;65 'Z';12,34 ;65 'Z';1000 " +
                       std::string(18, ';'));
    EXPECT_EQ(std::count(row.begin(), row.end(), ';'), 28);
}

TEST(MeJournalRowTest, CorruptFirstSlotCannotWrapToSmallNumbers) {
    ControllerData image = test::MakeImage();
    ControllerMeJournalRecord record{};
    record.firstSlot = 0xFFFFFFFFu;
    const std::string row = MeJournalRow(image, record);
    // The 30 characters are the time (19), a separator, "65" (2), a separator and the zero reading
    // (7). A zeroed record has real readings of 0.0, not empty slots.
    EXPECT_EQ(row.substr(0, 30), "1970-01-01 00:00:00;65;0,0000 ");
}

}  // namespace
}  // namespace tavrin
