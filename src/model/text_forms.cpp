/*
 * Formats raw record values as display text, and writes text back into fixed-width fields. Values
 * marked by 0xFF are filtered out before formatting where a field can be unset, so callers get an
 * empty string instead of a number. Readings share one precision table, which keeps ReadingForm
 * and ReadingDecimals in agreement. Component and unit lookups and the labels all go through
 * FieldText, which strips padding and converts the encoding.
 */
#include "model/text_forms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "model/controller_data.h"
#include "model/gas_preset_table.h"
#include "model/unit_table.h"
#include "platform/cp1251.h"

namespace tavrin {

namespace {

// Larger references have this value subtracted to give the built-in number: 256 is "i01" and 272
// is "i17".
constexpr uint32_t kLastNetworkRelayReference = 255;

// Precision and trailing blanks of the reading form, from the largest magnitude down.
struct ReadingPrecision {
    // Inclusive lower bound of the magnitude. Rows must stay in descending order because the first
    // match is used.
    double from;
    int decimals;
    const char* blanks;
};

constexpr ReadingPrecision kReadingPrecisions[] = {
    {1000.0, 0, " "}, {100.0, 1, "  "}, {10.0, 2, " "}, {1.0, 3, " "}, {0.0, 4, " "},
};

std::string FormatNumber(const char* format, unsigned value) {
    // Room for the longest case, "i" with ten digits and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

const ReadingPrecision& PrecisionFor(float value) {
    // A NaN fails every comparison below and would otherwise end up with four decimals. Infinities
    // match the first row by themselves.
    if (std::isnan(value)) {
        return kReadingPrecisions[0];
    }
    // The row is chosen before rounding, so 9.9996 keeps three decimals and prints as "10.000".
    const double magnitude = std::fabs(static_cast<double>(value));
    for (const ReadingPrecision& precision : kReadingPrecisions) {
        if (magnitude >= precision.from) {
            return precision;
        }
    }
    return kReadingPrecisions[std::size(kReadingPrecisions) - 1];
}

// The label and, when the device has one, its name in quotes.
std::string WithName(std::string label, const std::string& name) {
    if (!name.empty()) {
        label += " '" + name + "'";
    }
    return label;
}

}  // namespace

bool IsBlank(char c) {
    return std::string_view(" \t\n\v\f\r").find(c) != std::string_view::npos;
}

// The result points into the caller's characters, so copy it before that storage goes away.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool IsNotSet(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return IsNotSet(bits);
}

std::string SensorNumberText(unsigned slot) {
    return FormatNumber("%02u", SensorNumber(slot));
}

std::string RelayNumberText(unsigned index) {
    return FormatNumber("%03u", index + 1);
}

std::string BuiltInRelayText(unsigned number) {
    return FormatNumber("i%02u", number);
}

// Zero and everything from 1023 up are dealt with first, leaving 1 to 1022 to split at 255.
std::string RelayReferenceText(uint32_t reference) {
    if (reference == 0 || reference >= kNoRelay) {
        return {};
    }
    if (reference <= kLastNetworkRelayReference) {
        return FormatNumber("%03u", reference);
    }
    return BuiltInRelayText(reference - kLastNetworkRelayReference);
}

int ReadingDecimals(float value) {
    return PrecisionFor(value).decimals;
}

std::string ReadingForm(float value) {
    const ReadingPrecision& precision = PrecisionFor(value);
    // to_chars, not printf: the desktop's locale (a decimal comma on a Russian one) must not
    // change a number; ToDecimalComma is the one place that makes commas.
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                            std::chars_format::fixed, precision.decimals);
    if (error != std::errc()) {
        return precision.blanks;
    }
    return std::string(text, end) + precision.blanks;
}

std::string ThresholdText(float threshold, bool lowerLimit) {
    if (IsNotSet(threshold)) {
        return {};
    }
    return (lowerLimit ? "< " : "> ") + ReadingForm(threshold);
}

std::string Threshold1Text(const SensorRecord& record) {
    return ThresholdText(record.threshold1, (record.flags & kSensorThreshold1Lower) != 0);
}

// The flags hold a direction bit for threshold 1 only, so threshold 2 is shown as an upper limit.
std::string Threshold2Text(const SensorRecord& record) {
    return ThresholdText(record.threshold2, false);
}

std::string SoundText(uint32_t flags) {
    const bool first = (flags & kSensorSoundThreshold1) != 0;
    const bool second = (flags & kSensorSoundThreshold2) != 0;
    if (first && second) {
        return "П1,2";
    }
    if (first) {
        return "П1";
    }
    return second ? "П2" : "";
}

std::string FieldText(const char* field, size_t width) {
    if (width == 0 || static_cast<uint8_t>(field[0]) == 0xFF) {
        return {};
    }
    std::string_view bytes(field, width);
    // A text that fills the field has no NUL; find then returns npos and substr keeps the full
    // width.
    bytes = bytes.substr(0, bytes.find('\0'));
    return Cp1251ToUtf8(TrimBlanks(bytes));
}

// An empty text leaves the field all zeros, not 0xFF; FieldText reads both as empty.
bool StoreFieldText(char* field, size_t width, std::string_view utf8) {
    const std::string bytes = Utf8ToCp1251(utf8);
    const size_t stored = std::min(bytes.size(), width);
    std::memcpy(field, bytes.data(), stored);
    std::memset(field + stored, 0, width - stored);
    // Compares the converted length before cutting, so a text of exactly the field width still
    // succeeds.
    return bytes.size() <= width;
}

std::string ComponentText(const SensorRecord& record) {
    const GasPreset* preset = FindGasPreset(FieldText(record.cas));
    return preset != nullptr ? std::string(preset->formula) : std::string();
}

// Codes may be blank-padded in the record; FieldText reduces "ppm" with five blanks to "ppm",
// which the exact table match needs.
std::string UnitText(const SensorRecord& record) {
    return std::string(FindUnitDisplay(FieldText(record.unitCode)));
}

std::string CalibrationDateText(uint32_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // UTC keeps the date independent of the desktop's time zone: 86399 is 1970-01-01 and 86400 is
    // 1970-01-02.
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%F", &parts);
    return text;
}

std::string MakeSensorLabel(const ControllerData& image, unsigned number) {
    const int slot = SlotOfSensorNumber(number);
    std::string name;
    // The slot test comes first because -1 must not become an index. An empty slot is labelled by
    // number alone, whatever its name bytes hold.
    if (slot >= 0 && !image.sensors[static_cast<size_t>(slot)].IsEmpty()) {
        name = FieldText(image.sensors[static_cast<size_t>(slot)].name);
    }
    return WithName(FormatNumber("%02u", number), name);
}

std::string MakeRelayLabel(const ControllerData& image, unsigned number) {
    std::string name;
    // The lower bound also protects the subtraction below, where an unsigned 0 would wrap to a
    // huge index.
    if (number >= 1 && number <= static_cast<unsigned>(kMaxRelays)) {
        name = FieldText(image.relays[number - 1].name);
    }
    return WithName(FormatNumber("%03u", number), name);
}

}  // namespace tavrin
