/*
 * Turns raw values into the texts of CSV cells, then joins cells into rows and rows into file
 * bytes. Texts stay UTF-8 until CsvBytes converts each finished row. The helpers keep no state
 * between calls, and ToDecimalComma alone edits its argument in place.
 */
#include "recording/csv_format.h"

#include <cstdio>
#include <ctime>

#include "model/text_forms.h"
#include "platform/cp1251.h"

namespace tavrin {

namespace {

constexpr size_t kMaxTimeText = 127;
constexpr unsigned kLastNetworkRelayValue = 255;

std::string Number(const char* format, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string FormatTime(int64_t seconds, const char* pattern) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (gmtime_r(&time, &parts) == nullptr) {
        return {};
    }
    char text[kMaxTimeText + 1];
    // strftime returns 0 when the text and its NUL do not fit and leaves the buffer contents
    // unspecified, so the string is built from the length and comes out empty.
    const size_t length = std::strftime(text, sizeof text, pattern, &parts);
    return std::string(text, length);
}

std::string FormatReading(float value) {
    return ReadingForm(value);
}

void ToDecimalComma(std::string& text) {
    for (char& c : text) {
        if (c == '.') {
            c = ',';
        }
    }
}

std::string TrimText(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r\n\v\f");
    return std::string(text.substr(first, last - first + 1));
}

std::string MakeRelayReference(const ControllerData& image, uint32_t value) {
    if (value <= kLastNetworkRelayValue) {
        return MakeRelayLabel(image, value);
    }
    // 256 gives "i01" and 300 gives "i45"; the largest value needs 11 characters plus the NUL,
    // within Number's 16 bytes.
    return Number("i%02u", value - kLastNetworkRelayValue);
}

std::string FormatSoundSetting(uint32_t bits) {
    static const char* const kTexts[] = {"--", "П1", "П2", "П1,2"};
    // The mask keeps the index within the four texts: 6 & 3 is 2, "П2".
    return kTexts[bits & 3u];
}

std::string JoinCsvCells(const std::vector<std::string>& cells) {
    std::string row;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i != 0) {
            row += ';';
        }
        row += cells[i];
    }
    return row;
}

std::string CsvBytes(const std::vector<std::string>& rows) {
    std::string bytes;
    for (const std::string& row : rows) {
        bytes += Utf8ToCp1251(row);
        bytes += "\r\n";
    }
    return bytes;
}

}  // namespace tavrin
