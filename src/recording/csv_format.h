#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/controller_data.h"
#include "model/text_forms.h"

namespace tavrin {

// Formatting shared by the recording files and the views' exports. Results are UTF-8; the
// bytes of a file come from CsvBytes.

// Date and time cells.
inline constexpr const char* kCsvTimePattern = "%F %T";

// strftime of seconds since 1970 taken as UTC (never local time); at most 127 characters,
// empty when the time cannot be broken down or the text does not fit.
std::string FormatTime(int64_t seconds, const char* pattern);

// The reading form: "%.0f " from 1000 down to "%.04f " below 1, trailing blanks included.
std::string FormatReading(float value);
// A 32-bit record field that carries a float.
inline std::string FormatReadingBits(uint32_t bits) {
    return FormatReading(std::bit_cast<float>(bits));
}

// Every "." becomes ",".
void ToDecimalComma(std::string& text);

// White space removed at both ends.
std::string TrimText(std::string_view text);

// A relay link: below 256 a network relay label, otherwise built-in relay "i%02u" of
// value - 255.
std::string MakeRelayReference(const ControllerData& image, uint32_t value);
// Bit 0 and bit 1 of a sound setting: "П1,2", "П1", "П2" or "--".
std::string FormatSoundSetting(uint32_t bits);

// Cells joined by ";"; nothing is quoted or escaped.
std::string JoinCsvCells(const std::vector<std::string>& cells);
// The bytes of rows as a file holds them: Windows-1251, each row ended by CR LF.
std::string CsvBytes(const std::vector<std::string>& rows);

}  // namespace tavrin
