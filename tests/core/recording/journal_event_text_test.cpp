/*
 * Checks how a controller's journal record becomes a time and a Russian sentence. A record has a
 * kind bit, a device number and two 32-bit parameters whose meaning depends on the kind: a
 * sub-kind, a new value, float bits, serial characters or a time. Tables of cases go through the
 * fixture's Check(), which builds the record, formats it and compares both strings; records that
 * need a serial or another time are built by hand. A false result means the record gets no row,
 * which differs from a known event with empty text.
 */
#include "recording/journal_event_text.h"

#include <gtest/gtest.h>

#include <bit>

#include "recording_fixtures.h"

namespace tavrin {
namespace {

constexpr uint32_t kTime = test::kConnectTime;
// All bits set is how a record says that a float value was cleared. As a float this pattern is a
// NaN, so it cannot collide with a real reading.
constexpr uint32_t kUnset = 0xFFFFFFFFu;

// Readings travel in a record as the raw bits of a float, not as a converted integer.
uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

// The 8 serial characters a new-device record carries in param1 and param2.
void PutSerial(ControllerJournalRecord& record, const char (&serial)[9]) {
    // Copied in memory order, the first four characters to param1 and the rest to param2. The
    // array type of nine demands eight characters and a terminator, and the terminator is not
    // copied.
    std::memcpy(&record.param1, serial, 4);
    std::memcpy(&record.param2, serial + 4, 4);
}

// One record and its expected sentence; s goes into param1 and p into param2. An empty text is not
// the same as nullptr: it expects a recognised event whose sentence is empty.
struct EventCase {
    uint16_t kind;
    uint16_t device;
    uint32_t s;
    uint32_t p;
    const char* text;  // nullptr: no row
};

class JournalEventTextTest : public ::testing::Test {
protected:
    // Index 2 is sensor 03, so cases for device 3 show 'Котел', and those for relay 5 show 'Fan'.
    // Other devices have no name and appear as bare numbers.
    JournalEventTextTest() {
        test::InstallSensor(image_, {2, "Котел", "", "", 0, 0});
        test::NameRelay(image_, 5, "Fan");
    }

    void Check(const EventCase& c) {
        const ControllerJournalRecord record{kTime, c.kind, c.device, c.s, c.p};
        // Both strings start with a marker, so a formatter that returns true without writing one
        // of them fails. This matters most for the cases that expect an empty text.
        std::string time = "untouched";
        std::string text = "untouched";
        const bool known = FormatJournalEvent(image_, record, time, text);
        const std::string where = "kind " + std::to_string(c.kind) + " S " + std::to_string(c.s) +
                                  " P " + std::to_string(c.p);
        // For a rejected record only the return value is checked; what the strings then hold is
        // left open.
        if (c.text == nullptr) {
            EXPECT_FALSE(known) << where;
            return;
        }
        // ASSERT leaves only Check(), so the caller's loop goes on to its next case. The message
        // names the kind and both parameters to find the failing entry.
        ASSERT_TRUE(known) << where;
        EXPECT_EQ(text, c.text) << where;
        EXPECT_EQ(time, "2015-03-07 14:05:09") << where;
    }

    ControllerData image_ = test::MakeImage();
};

// For answers and faults, param1 of 0 is the bad state; the relay answer with 7 shows that the
// good state need not be exactly 1. In a sensor fault param2 refines the bad state: 0 faulty, 1
// overflow, 2 short circuit. A threshold event has the threshold number in param1 and the
// reading's bits in param2. Kinds without a known bit give no row.
TEST_F(JournalEventTextTest, DeviceEvents) {
    const EventCase cases[] = {
        {kJournalThreshold, 3, 2, Bits(12.5f),
         "На датчике 03 'Котел' превышен порог 2, значение 12.50 "},
        {kJournalThreshold, 65, 1, Bits(1234.0f), "На датчике 65 превышен порог 1, значение 1234 "},
        {kJournalSensorAnswer, 3, 0, 0, "Датчик 03 'Котел' не отвечает"},
        {kJournalSensorAnswer, 3, 1, 0, "Получен ответ от датчика 03 'Котел'"},
        {kJournalRelayAnswer, 5, 0, 0, "Реле 005 'Fan' не отвечает"},
        {kJournalRelayAnswer, 6, 7, 0, "Получен ответ от реле 006"},
        {kJournalSensorFault, 3, 1, 0, "Датчик 03 'Котел' исправен"},
        {kJournalSensorFault, 3, 0, 0, "Датчик 03 'Котел' неисправен"},
        {kJournalSensorFault, 3, 0, 1, "Переполнение датчика 03 'Котел'"},
        {kJournalSensorFault, 3, 0, 2, "Короткое замыкание датчика 03 'Котел'"},
        {kJournalRelayFault, 5, 0, 0, "Реле 005 'Fan' неисправно"},
        {kJournalRelayFault, 5, 1, 0, "Реле 005 'Fan' исправно"},
        {kJournalPowerOn, 0, 0, 0, "Питание контроллера включено"},
        {kJournalMeasurement, 0, 1, 0, "Измерения запущены"},
        {kJournalMeasurement, 0, 0, 0, "Измерения остановлены"},
        {0, 0, 0, 0, nullptr},
        {0x1000, 0, 0, 0, nullptr},
        {0x8000, 3, 1, 1, nullptr},
    };
    for (const EventCase& c : cases) {
        Check(c);
    }
}

// param1 selects the setting and param2 holds its new value. The safe-off time is shown in whole
// hours, rounded down: 7199 s gives 1 and 86400 s gives 24, but one second more already reads as
// unlimited. Stop bits are coded, not counted: 0 means 1 and 3 means 2. Sub-kind 12 is the last
// known one.
TEST_F(JournalEventTextTest, SettingsChanged) {
    const EventCase cases[] = {
        {kJournalSettingChanged, 0, 0, 0, "Изменен пароль доступа"},
        {kJournalSettingChanged, 0, 1, 900, "Изменен таймаут пароля доступа: 900 сек"},
        {kJournalSettingChanged, 0, 2, 86400,
         "Изменено время безопасной длительности отключенного состояния контроллера: 24 ч"},
        {kJournalSettingChanged, 0, 2, 7199,
         "Изменено время безопасной длительности отключенного состояния контроллера: 1 ч"},
        {kJournalSettingChanged, 0, 2, 86401,
         "Изменено время безопасной длительности отключенного состояния контроллера: не "
         "ограничено"},
        {kJournalSettingChanged, 0, 2, kUnset,
         "Изменено время безопасной длительности отключенного состояния контроллера: не "
         "ограничено"},
        {kJournalSettingChanged, 0, 3, 5, "Изменен период отображения показаний датчиков: 5 сек"},
        {kJournalSettingChanged, 0, 4, 3, "Изменен период отображения аварийных сообщений: 3 сек"},
        {kJournalSettingChanged, 0, 5, 0, "Изменены настройки звукового оповещения"},
        {kJournalSettingChanged, 0, 6, 17, "Изменен адрес контроллера на MODBUS: 17"},
        {kJournalSettingChanged, 0, 7, 19200,
         "Изменена скорость связи с контроллером на MODBUS: 19200"},
        {kJournalSettingChanged, 0, 8, 0, "Изменен режим проверки четности связи по MODBUS: none"},
        {kJournalSettingChanged, 0, 8, 1024,
         "Изменен режим проверки четности связи по MODBUS: even"},
        {kJournalSettingChanged, 0, 8, 2048,
         "Изменен режим проверки четности связи по MODBUS: odd"},
        {kJournalSettingChanged, 0, 9, 0, "Изменено количество стоп битов связи по MODBUS: 1"},
        {kJournalSettingChanged, 0, 9, 3, "Изменено количество стоп битов связи по MODBUS: 2"},
        {kJournalSettingChanged, 0, 10, 0, "Очищен журнал событий"},
        {kJournalSettingChanged, 0, 11, 0, "Очищен журнал превышения порогов"},
        {kJournalSettingChanged, 0, 12, 0, "Очищен журнал измерений"},
        {kJournalSettingChanged, 0, 13, 0, nullptr},
        {kJournalSettingChanged, 0, kUnset, 0, nullptr},
    };
    for (const EventCase& c : cases) {
        Check(c);
    }
}

// param1 selects the change. For added and removed devices param2 is the device number, while the
// record's own device field stays 0; for sensor settings the device field names the sensor and
// param2 holds the value. Clearing the lists uses param2 as a mask: 1 sensors, 2 relays, 3 both.
TEST_F(JournalEventTextTest, NetworkChanged) {
    const uint16_t k = kJournalConfigChanged;
    // Cleared values have two markers: all bits set for a float, 1023 for a relay. Sub-kinds 7 and
    // 14 both speak of threshold 1, but 7 prints ">" and 14 prints "<". Clearing CL or CH (15 and
    // 16) is recognised, yet its text is empty. The known numbers have a gap: 19 and 29 give no
    // row, 30 is calibration.
    const EventCase cases[] = {
        {k, 0, 0, 0, "Новая сеть"},
        {k, 0, 1, 7, "Добавлен датчик 07"},
        {k, 0, 2, 7, "Добавлено реле 007"},
        {k, 0, 3, 65, "Удален датчик 65"},
        {k, 0, 4, 120, "Удалено реле 120"},
        {k, 0, 5, 1, "Очищен список датчиков"},
        {k, 0, 5, 2, "Очищен список реле"},
        {k, 0, 5, 3, "Очищены списки датчиков и реле"},
        {k, 0, 6, 0, "Удалены пассивные датчики"},
        {k, 3, 7, kUnset, "Сброшено значение порога 1 датчика 03 'Котел'"},
        {k, 3, 7, Bits(20.0f), "Изменено значение порога 1 датчика 03 'Котел': величина >20.00 "},
        {k, 3, 8, kUnset, "Сброшено значение порога 2 датчика 03 'Котел'"},
        {k, 3, 8, Bits(0.5f), "Изменено значение порога 2 датчика 03 'Котел': величина >0.5000 "},
        {k, 3, 9, 1023, "Сброшено реле порога 1 датчика 03 'Котел'"},
        {k, 3, 9, 5, "Изменено реле порога 1 датчика 03 'Котел': реле 005 'Fan'"},
        {k, 3, 10, 1023, "Сброшено реле порога 2 датчика 03 'Котел'"},
        {k, 3, 10, 256, "Изменено реле порога 2 датчика 03 'Котел': реле i01"},
        {k, 3, 11, 1023, "Сброшено реле тревоги датчика 03 'Котел'"},
        {k, 3, 11, 9, "Изменено реле тревоги датчика 03 'Котел': реле 009"},
        {k, 3, 12, 3, "Изменены настройки звука датчика 03 'Котел': П1,2"},
        {k, 3, 12, 0, "Изменены настройки звука датчика 03 'Котел': --"},
        {k, 3, 13, 1, "Датчик 03 'Котел' сделан пассивным"},
        {k, 3, 13, 0, "Датчик 03 'Котел' сделан активным"},
        {k, 3, 14, kUnset, "Сброшено значение порога 1 датчика 03 'Котел'"},
        {k, 3, 14, Bits(150.0f),
         "Изменено значение порога 1 датчика 03 'Котел': величина <150.0  "},
        {k, 3, 15, kUnset, ""},
        {k, 3, 15, Bits(4.0f), "Изменено значение CL датчика 03 'Котел': величина 4.000 "},
        {k, 3, 16, kUnset, ""},
        {k, 3, 16, Bits(20.0f), "Изменено значение CH датчика 03 'Котел': величина 20.00 "},
        {k, 3, 17, 0, "Изменены единицы измерения датчика 03 'Котел'"},
        {k, 3, 18, 0, "Изменен CAS датчика 03 'Котел'"},
        {k, 3, 30, 0, "Выполнена калибровка датчика 03 'Котел'"},
        {k, 3, 19, 0, nullptr},
        {k, 3, 29, 0, nullptr},
        {k, 3, 31, 0, nullptr},
    };
    for (const EventCase& c : cases) {
        Check(c);
    }
}

// The serial is raw Windows-1251 text: the bytes D0 C5 CB C5 must come out as РЕЛЕ. It ends at the
// first zero byte and loses outer blanks, so " AB" gives AB. A first byte of 0xFF means there is
// no serial, but the row is still written.
TEST_F(JournalEventTextTest, NewDevicesCarryTheirSerial) {
    const struct {
        uint16_t kind;
        uint16_t device;
        // Some initialisers are split into two literals because a hex escape takes in every hex
        // digit after it: "\xFF1234567" would be read as one oversized character.
        char serial[9];
        const char* text;
    } cases[] = {
        {kJournalNewSensor, 7, "A1234567", "Новый датчик 07, серийный номер A1234567"},
        {kJournalNewSensor, 65, " AB\0\0\0\0\0", "Новый датчик 65, серийный номер AB"},
        {kJournalNewSensor, 7,
         "\xFF"
         "1234567",
         "Новый датчик 07, серийный номер "},
        {kJournalNewRelay, 12,
         "\xD0\xC5\xCB\xC5"
         "0001",
         "Новое реле 012, серийный номер РЕЛЕ0001"},
    };
    for (const auto& c : cases) {
        ControllerJournalRecord record{kTime, c.kind, c.device, 0, 0};
        PutSerial(record, c.serial);
        std::string time;
        std::string text;
        // Here ASSERT sits in the test body itself, so a failure skips the remaining cases.
        ASSERT_TRUE(FormatJournalEvent(image_, record, time, text));
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(JournalEventTextTest, PowerOffShowsTheTimeKeptInParam1) {
    // An hour before the record's own time, so the expected 13:05:09 can only come from param1 and
    // not from the 14:05:09 of the record.
    const uint32_t lostAt = kTime - 3600;
    ControllerJournalRecord record{kTime, kJournalPowerOff, 0, lostAt, 0};
    std::string time;
    std::string text;
    ASSERT_TRUE(FormatJournalEvent(image_, record, time, text));
    EXPECT_EQ(text, "Питание контроллера отключено");
    EXPECT_EQ(time, "2015-03-07 13:05:09");
    // Power-on and power-off bits together: the power-on text, the power-off time.
    record.classBits = kJournalPowerOn | kJournalPowerOff;
    // Text and time are decided separately: the sentence follows the first matching kind, while
    // the power-off bit alone switches the time to param1. The strings still hold the previous
    // result, so the text must be overwritten.
    ASSERT_TRUE(FormatJournalEvent(image_, record, time, text));
    EXPECT_EQ(text, "Питание контроллера включено");
    EXPECT_EQ(time, "2015-03-07 13:05:09");
}

// Kinds are bits and can be combined, but one record gives one sentence. The first known bit is
// final: power on wins over a settings change whose sub-kind 99 is unknown, whereas the same 99
// under a deciding settings bit rejects the record and never falls back to the measurement bit.
TEST_F(JournalEventTextTest, FirstKindBitInTableOrderDecides) {
    const EventCase cases[] = {
        // Threshold wins over everything below it.
        {kJournalThreshold | kJournalPowerOn, 3, 1, Bits(2.0f),
         "На датчике 03 'Котел' превышен порог 1, значение 2.000 "},
        // Relay fault comes before power on, power on before settings.
        {kJournalRelayFault | kJournalPowerOn, 5, 1, 0, "Реле 005 'Fan' исправно"},
        {kJournalPowerOn | kJournalSettingChanged, 0, 99, 0, "Питание контроллера включено"},
        // An unknown sub-kind of the deciding bit gives no row even if a later bit is known.
        {kJournalSettingChanged | kJournalMeasurement, 0, 99, 0, nullptr},
    };
    for (const EventCase& c : cases) {
        Check(c);
    }
}

// The journal views name devices from the Engine's tables: the texts come from the labels
// they hand in.
TEST(JournalEventLabelsTest, LabelsComeFromTheGivenSource) {
    // Each method has its own prefix, so the sentence shows which one was asked: S for sensors, R
    // for relays by number, L for relay references.
    struct FixedLabels : DeviceLabels {
        std::string SensorLabel(unsigned number) const override {
            return "S" + std::to_string(number);
        }
        std::string RelayLabel(unsigned number) const override {
            return "R" + std::to_string(number);
        }
        std::string RelayReference(uint32_t value) const override {
            return "L" + std::to_string(value);
        }
    } labels;
    std::string time;
    std::string text;
    // Sub-kind 11 is the alarm relay. The device, 4, goes through SensorLabel(), but 300 is a
    // setting's value and goes through RelayReference(), hence L300 and not R300.
    ASSERT_TRUE(FormatJournalEvent(labels, {kTime, kJournalConfigChanged, 4, 11, 300}, time, text));
    EXPECT_EQ(text, "Изменено реле тревоги датчика S4: реле L300");
    // Here the relay is the device of the event, so RelayLabel() is used.
    ASSERT_TRUE(FormatJournalEvent(labels, {kTime, kJournalRelayAnswer, 9, 1, 0}, time, text));
    EXPECT_EQ(text, "Получен ответ от реле R9");
}

}  // namespace
}  // namespace tavrin
