#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/sensor_record.h"

namespace tavrin {

struct ControllerData;

// The texts every window, file and message shows for the raw contents of controller
// records. All results are UTF-8.

// A float or 32-bit field whose four bytes are all 0xFF. Floats are compared by their bits:
// the pattern is a NaN, which no value comparison would find.
bool IsNotSet(float value);
constexpr bool IsNotSet(uint32_t value) {
    return value == 0xFFFFFFFFu;
}

// Sensor numbers skip 64: slot 63 (and any slot past it, as a measurement journal record
// may name) is sensor 65.
constexpr unsigned SensorNumber(unsigned slot) {
    return slot + 1 > 63 ? 65 : slot + 1;
}
// The slot a sensor number stands for: 1..63 are slots 0..62, 65 is slot 63; -1 for any
// other number.
constexpr int SlotOfSensorNumber(unsigned number) {
    if (number >= 1 && number <= 63) {
        return static_cast<int>(number) - 1;
    }
    return number == 65 ? 63 : -1;
}
std::string SensorNumberText(unsigned slot);    // "%02u"
std::string RelayNumberText(unsigned index);    // "%03u" of index + 1
std::string BuiltInRelayText(unsigned number);  // "i%02u"; number 1..17

// A 10-bit relay link: 1..255 a network relay "%03u", 256..1022 built-in relay
// "i%02u" of reference - 255. 1023 (none) is empty; so are 0, which the controller never
// sends, and anything wider than 10 bits, rather than naming a relay that does not exist.
std::string RelayReferenceText(uint32_t reference);

// A reading with the precision its magnitude deserves, trailing blanks included:
// "%.0f " from 1000, "%.01f  " from 100, "%.02f " from 10, "%.03f " from 1, else "%.04f ".
// NaN and infinities take the first form.
std::string ReadingForm(float value);
// The decimals ReadingForm shows for the value.
int ReadingDecimals(float value);

// "< " or "> " and the reading form; empty when the threshold is not set.
std::string ThresholdText(float threshold, bool lowerLimit);
std::string Threshold1Text(const SensorRecord& record);
std::string Threshold2Text(const SensorRecord& record);

// "П1,2", "П1", "П2" or empty from the sound bits of a sensor's flags.
std::string SoundText(uint32_t flags);

// White space as C's isspace knows it in the "C" locale; TrimBlanks drops it at both ends.
bool IsBlank(char c);
std::string_view TrimBlanks(std::string_view text);

// A fixed-width Windows-1251 text field: empty when the first byte is 0xFF, else the bytes
// up to the first NUL or the width, white space trimmed at both ends.
std::string FieldText(const char* field, size_t width);
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}
template <size_t N>
std::string FieldText(const std::array<char, N>& field) {
    return FieldText(field.data(), N);
}

// Writes a UTF-8 text into a field as Windows-1251, padded with NULs. False when the text
// is longer than the field; the field then holds its first `width` characters.
bool StoreFieldText(char* field, size_t width, std::string_view utf8);
template <size_t N>
bool StoreFieldText(char (&field)[N], std::string_view utf8) {
    return StoreFieldText(field, N, utf8);
}

// The formula of the record's component from GasPresetTable; empty when the CAS is unknown.
std::string ComponentText(const SensorRecord& record);
// The display text of the record's unit from UnitTable; empty when the code is unknown.
std::string UnitText(const SensorRecord& record);
// "%02u" of the sensor number, then " 'name'" when the sensor has a name. Numbers 1..63 are
// slots 0..62 and 65 is slot 63; any other number names no slot, so it is shown bare.
std::string MakeSensorLabel(const ControllerData& image, unsigned number);
// "%03u" of the relay number, then " 'name'" when relay 1..247 has a name; other numbers
// are shown bare.
std::string MakeRelayLabel(const ControllerData& image, unsigned number);
// "%F" (YYYY-MM-DD) of seconds since 1970, in UTC.
std::string CalibrationDateText(uint32_t seconds);

}  // namespace tavrin
