/*
 * Turns a controller journal record into a time cell and a Russian event text. FormatJournalEvent
 * walks an ordered table of kind bits and calls the text function of the first one set; that
 * function reads param1 and param2 in its own way, often as a sub-kind or state and a value.
 * Device names come through DeviceLabels, so the same wording works over different label sources.
 * An empty optional travels back up as "make no row", which is different from a known event whose
 * text is empty.
 */
#include "recording/journal_event_text.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "model/text_forms.h"
#include "recording/csv_format.h"

namespace tavrin {

namespace {

using Text = std::optional<std::string>;  // nullopt: unknown kind, no row
using KindText = Text (*)(const DeviceLabels&, const ControllerJournalRecord&);

constexpr uint32_t kOneDaySeconds = 86400;
constexpr uint32_t kSecondsPerHour = 3600;
// The value of a relay link that means no relay; float values use the IsNotSet pattern instead.
constexpr uint32_t kUnsetRelay = 1023;
constexpr uint32_t kEvenParity = 1024;

// Fills the "%s" / "%u" / "%02u" / "%03u" conversions in order with prepared texts.
std::string Fill(std::string_view format, std::initializer_list<std::string> arguments) {
    // Only the place of a conversion counts, not its width or type: arguments arrive already
    // formatted, so a "%02u" in the format does not pad anything by itself. Inserted texts are not
    // scanned again, so a "%" inside a device label stays as it is.
    std::string result;
    auto next = arguments.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        // Once the arguments are used up, the rest of the format is copied literally.
        if (format[i] == '%' && next != arguments.end()) {
            const size_t end = format.find_first_of("su", i + 1);
            // The longest conversion accepted is "%02u", whose letter lies 3 places after the "%";
            // a "%" with no "s" or "u" that near is copied as plain text.
            if (end != std::string_view::npos && end - i <= 3) {
                result += *next++;
                // The loop's own increment then steps past the conversion letter.
                i = end;
                continue;
            }
        }
        result += format[i];
    }
    return result;
}

std::string Unsigned(uint32_t value, const char* format = "%u") {
    // A 32-bit number has at most 10 digits, so 16 bytes hold it with any format used here.
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The serial number a new-device record carries in param1 and param2.
std::string SerialText(const ControllerJournalRecord& record) {
    // Two 4-byte parameters fill the array completely and leave no room for a NUL, which is why
    // FieldText is given the size. The first four characters come from param1, the last four from
    // param2.
    char serial[8];
    std::memcpy(serial, &record.param1, 4);
    std::memcpy(serial + 4, &record.param2, 4);
    return FieldText(serial, sizeof serial);
}

std::string Sensor(const DeviceLabels& labels, const ControllerJournalRecord& record) {
    return labels.SensorLabel(record.device);
}

std::string Relay(const DeviceLabels& labels, const ControllerJournalRecord& record) {
    return labels.RelayLabel(record.device);
}

// param1 is the threshold number and param2 the bits of the float reading. The reading keeps its
// decimal point and trailing blank here, unlike the cells of the measurement rows.
Text ThresholdText(const DeviceLabels& labels, const ControllerJournalRecord& r) {
    return Fill("На датчике %s превышен порог %u, значение %s",
                {Sensor(labels, r), Unsigned(r.param1), FormatReadingBits(r.param2)});
}

// param1 is the new state: 0 for a lost answer, anything else for a regained one. The relay answer
// and both fault texts read it the same way, with 0 as the bad state.
Text SensorAnswerText(const DeviceLabels& labels, const ControllerJournalRecord& r) {
    return Fill(r.param1 == 0 ? "Датчик %s не отвечает" : "Получен ответ от датчика %s",
                {Sensor(labels, r)});
}

Text RelayAnswerText(const DeviceLabels& labels, const ControllerJournalRecord& r) {
    return Fill(r.param1 == 0 ? "Реле %s не отвечает" : "Получен ответ от реле %s",
                {Relay(labels, r)});
}

Text SensorFaultText(const DeviceLabels& labels, const ControllerJournalRecord& r) {
    const char* format = "Короткое замыкание датчика %s";
    // What is left after the branches below: param1 is 0 and param2 is neither 0 (faulty) nor 1
    // (overflow). A nonzero param1 means the sensor is in order again, and param2 is then ignored.
    if (r.param1 != 0) {
        format = "Датчик %s исправен";
    } else if (r.param2 == 0) {
        format = "Датчик %s неисправен";
    } else if (r.param2 == 1) {
        format = "Переполнение датчика %s";
    }
    return Fill(format, {Sensor(labels, r)});
}

Text RelayFaultText(const DeviceLabels& labels, const ControllerJournalRecord& r) {
    return Fill(r.param1 == 0 ? "Реле %s неисправно" : "Реле %s исправно", {Relay(labels, r)});
}

// The parameters go unused, but the signature must match KindText for the function to stand in
// kKindRules.
Text PowerOnText(const DeviceLabels&, const ControllerJournalRecord&) {
    return "Питание контроллера включено";
}

Text PowerOffText(const DeviceLabels&, const ControllerJournalRecord&) {
    return "Питание контроллера отключено";
}

std::string ParityName(uint32_t value) {
    if (value == 0) {
        return "none";
    }
    // Any nonzero value other than 1024 is reported as odd.
    return value == kEvenParity ? "even" : "odd";
}

// param1 selects the setting and param2 carries its new value. Settings whose text names no value,
// such as the password or the sound settings, ignore param2.
Text SettingChangedText(const DeviceLabels&, const ControllerJournalRecord& r) {
    const uint32_t p = r.param2;
    switch (r.param1) {
        case 0:
            return "Изменен пароль доступа";
        case 1:
            return Fill("Изменен таймаут пароля доступа: %u сек", {Unsigned(p)});
        case 2:
            // Exactly 86400 s still counts as limited and gives 24 h; 86401 s gives the unlimited
            // text. Whole hours are shown, so 5400 s reads as 1 h.
            if (p > kOneDaySeconds) {
                return "Изменено время безопасной длительности отключенного состояния "
                       "контроллера: не ограничено";
            }
            return Fill(
                "Изменено время безопасной длительности отключенного состояния "
                "контроллера: %u ч",
                {Unsigned(p / kSecondsPerHour)});
        case 3:
            return Fill("Изменен период отображения показаний датчиков: %u сек", {Unsigned(p)});
        case 4:
            return Fill("Изменен период отображения аварийных сообщений: %u сек", {Unsigned(p)});
        case 5:
            return "Изменены настройки звукового оповещения";
        case 6:
            return Fill("Изменен адрес контроллера на MODBUS: %u", {Unsigned(p)});
        case 7:
            return Fill("Изменена скорость связи с контроллером на MODBUS: %u", {Unsigned(p)});
        case 8:
            return "Изменен режим проверки четности связи по MODBUS: " + ParityName(p);
        case 9:
            // The std::string makes the + a concatenation; two literals could not be added. 0
            // means one stop bit, anything else two.
            return std::string("Изменено количество стоп битов связи по MODBUS: ") +
                   (p != 0 ? "2" : "1");
        case 10:
            return "Очищен журнал событий";
        case 11:
            return "Очищен журнал превышения порогов";
        case 12:
            return "Очищен журнал измерений";
        default:
            // An unknown setting makes no row, rather than a row with a vague text.
            return std::nullopt;
    }
}

// The device is given by its bare number, not by a label, and both parameters are taken up by the
// serial number.
Text NewSensorText(const DeviceLabels&, const ControllerJournalRecord& r) {
    return Fill("Новый датчик %02u, серийный номер %s",
                {Unsigned(r.device, "%02u"), SerialText(r)});
}

Text NewRelayText(const DeviceLabels&, const ControllerJournalRecord& r) {
    return Fill("Новое реле %03u, серийный номер %s", {Unsigned(r.device, "%03u"), SerialText(r)});
}

// A network change that sets or resets a value of the sensor: `unset` is the text when P
// holds the unset pattern (nullptr: an empty text), `set` takes the label and the value.
struct SensorValueChange {
    // Matched against param1 of the record.
    uint32_t subKind;
    bool isRelay;  // P is a relay link (unset 1023), else a float (unset 0xFFFFFFFF)
    const char* unset;
    const char* set;
};

// The format arguments are positional: `unset` takes the sensor label, `set` the label and then
// the value. Sub-kinds 7 and 14 both concern threshold 1 and share the reset text, but differ in
// the direction of the comparison, ">" against "<". A new row also needs the right isRelay, since
// that decides how param2 is read.
constexpr SensorValueChange kSensorValueChanges[] = {
    {7, false, "Сброшено значение порога 1 датчика %s",
     "Изменено значение порога 1 датчика %s: величина >%s"},
    {8, false, "Сброшено значение порога 2 датчика %s",
     "Изменено значение порога 2 датчика %s: величина >%s"},
    {9, true, "Сброшено реле порога 1 датчика %s", "Изменено реле порога 1 датчика %s: реле %s"},
    {10, true, "Сброшено реле порога 2 датчика %s", "Изменено реле порога 2 датчика %s: реле %s"},
    {11, true, "Сброшено реле тревоги датчика %s", "Изменено реле тревоги датчика %s: реле %s"},
    {14, false, "Сброшено значение порога 1 датчика %s",
     "Изменено значение порога 1 датчика %s: величина <%s"},
    {15, false, nullptr, "Изменено значение CL датчика %s: величина %s"},
    {16, false, nullptr, "Изменено значение CH датчика %s: величина %s"},
};

// Network changes whose text takes the sensor label alone.
struct SensorLabelChange {
    uint32_t subKind;
    const char* format;
};

constexpr SensorLabelChange kSensorLabelChanges[] = {
    {17, "Изменены единицы измерения датчика %s"},
    {18, "Изменен CAS датчика %s"},
    {30, "Выполнена калибровка датчика %s"},
};

Text SensorValueChangeText(const SensorValueChange& change, const DeviceLabels& labels,
                           const ControllerJournalRecord& r) {
    // The unset pattern depends on the type: 1023 is an ordinary bit pattern for a float, so the
    // two tests cannot be merged.
    const bool unset = change.isRelay ? r.param2 == kUnsetRelay : IsNotSet(r.param2);
    if (unset) {
        // An empty string, not nullopt: the event is known, so FormatJournalEvent still returns
        // true and the row is made with an empty text.
        return change.unset == nullptr ? std::string() : Fill(change.unset, {Sensor(labels, r)});
    }
    // For a relay link, 300 becomes "i45" when the labels come from an image, while values below
    // 256 take a network relay label.
    const std::string value =
        change.isRelay ? labels.RelayReference(r.param2) : FormatReadingBits(r.param2);
    return Fill(change.set, {Sensor(labels, r), value});
}

// 1 means the sensor list, 2 the relay list, and any other value is reported as both.
Text ListClearedText(uint32_t which) {
    if (which == 1) {
        return "Очищен список датчиков";
    }
    return which == 2 ? "Очищен список реле" : "Очищены списки датчиков и реле";
}

// param1 is the sub-kind. Both tables are searched before the switch; their sub-kinds do not
// overlap with each other or with the cases below, so each sub-kind has one place where its text
// is set.
Text NetworkChangedText(const DeviceLabels& labels, const ControllerJournalRecord& r) {
    for (const SensorValueChange& change : kSensorValueChanges) {
        if (change.subKind == r.param1) {
            return SensorValueChangeText(change, labels, r);
        }
    }
    for (const SensorLabelChange& change : kSensorLabelChanges) {
        if (change.subKind == r.param1) {
            return Fill(change.format, {Sensor(labels, r)});
        }
    }
    const uint32_t p = r.param2;
    switch (r.param1) {
        case 0:
            return "Новая сеть";
        case 1:
            return Fill("Добавлен датчик %02u", {Unsigned(p, "%02u")});
        // For added and removed devices the number is in param2, not in the record's device field,
        // and it is printed bare. The sound and passive cases further down use param2 as the value
        // and name the sensor by the device field.
        case 2:
            return Fill("Добавлено реле %03u", {Unsigned(p, "%03u")});
        case 3:
            return Fill("Удален датчик %02u", {Unsigned(p, "%02u")});
        case 4:
            return Fill("Удалено реле %03u", {Unsigned(p, "%03u")});
        case 5:
            return ListClearedText(p);
        case 6:
            return "Удалены пассивные датчики";
        case 12:
            return Fill("Изменены настройки звука датчика %s: %s",
                        {Sensor(labels, r), FormatSoundSetting(p)});
        case 13:
            return Fill(p != 0 ? "Датчик %s сделан пассивным" : "Датчик %s сделан активным",
                        {Sensor(labels, r)});
        default:
            return std::nullopt;
    }
}

Text MeasurementText(const DeviceLabels&, const ControllerJournalRecord& r) {
    return r.param1 != 0 ? "Измерения запущены" : "Измерения остановлены";
}

// The first kind bit set, in this order, decides the text.
struct KindRule {
    uint16_t bit;
    KindText text;
};

// A record with several bits set takes the text of the first match, so moving a row can change the
// wording of such records. A new kind needs a row here, otherwise its records give no text.
constexpr KindRule kKindRules[] = {
    {kJournalThreshold, ThresholdText},
    {kJournalSensorAnswer, SensorAnswerText},
    {kJournalRelayAnswer, RelayAnswerText},
    {kJournalSensorFault, SensorFaultText},
    {kJournalRelayFault, RelayFaultText},
    {kJournalPowerOn, PowerOnText},
    {kJournalPowerOff, PowerOffText},
    {kJournalSettingChanged, SettingChangedText},
    {kJournalNewSensor, NewSensorText},
    {kJournalNewRelay, NewRelayText},
    {kJournalConfigChanged, NetworkChangedText},
    {kJournalMeasurement, MeasurementText},
};

}  // namespace

std::string ImageDeviceLabels::SensorLabel(unsigned number) const {
    return MakeSensorLabel(image_, number);
}

std::string ImageDeviceLabels::RelayLabel(unsigned number) const {
    return MakeRelayLabel(image_, number);
}

std::string ImageDeviceLabels::RelayReference(uint32_t value) const {
    return MakeRelayReference(image_, value);
}

// Both outputs are written only on success; when false is returned they keep what the caller had
// in them.
bool FormatJournalEvent(const DeviceLabels& labels, const ControllerJournalRecord& record,
                        std::string& time, std::string& text) {
    for (const KindRule& rule : kKindRules) {
        if ((record.classBits & rule.bit) == 0) {
            continue;
        }
        Text made = rule.text(labels, record);
        // A known kind with an unknown sub-kind ends the search; later rules are not tried, even
        // if their bits are set too.
        if (!made) {
            return false;
        }
        // A power-off record keeps the moment power was lost in param1.
        const uint32_t seconds =
            (record.classBits & kJournalPowerOff) != 0 ? record.param1 : record.time;
        time = FormatTime(seconds, kCsvTimePattern);
        text = std::move(*made);
        return true;
    }
    return false;
}

bool FormatJournalEvent(const ControllerData& image, const ControllerJournalRecord& record,
                        std::string& time, std::string& text) {
    // The temporary labels object holds a reference to the image and lives until the call returns,
    // which is long enough because the results are copied into the caller's strings.
    return FormatJournalEvent(ImageDeviceLabels(image), record, time, text);
}

}  // namespace tavrin
