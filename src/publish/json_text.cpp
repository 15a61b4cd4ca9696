/*
 * Builds JSON text piece by piece: free functions turn a string, number or time into one JSON
 * value, and the object's field methods append such values to a buffer that starts as an open
 * brace. Each field method calls Key first, which writes the comma, the quoted name and the colon,
 * then adds its value, so between calls the buffer holds whole fields. A name used twice is
 * written twice.
 */
#include "publish/json_text.h"

#include <charconv>
#include <cmath>

#include "platform/cp1251.h"
#include "recording/csv_format.h"

namespace tavrin {

std::string JsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::string valid = RepairUtf8(text);
    std::string out;
    out.reserve(valid.size() + 2);
    out += '"';
    for (const char c : valid) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string JsonNumber(double value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    // to_chars, not printf: a Russian desktop's decimal comma must not reach the broker.
    char text[64];
    // 12.3f arrives as 12.30000019...; it survives the trip to float and back, so the float
    // overload writes 12.3. The double 0.1 + 0.2 does not survive it and keeps its digits.
    const auto narrow = static_cast<float>(value);
    const auto [end, error] = static_cast<double>(narrow) == value
                                  ? std::to_chars(text, text + sizeof text, narrow)
                                  : std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : "null";
}

std::string JsonUtcTime(int64_t seconds) {
    return FormatTime(seconds, "%Y-%m-%dT%H:%M:%SZ");
}

void JsonObject::Key(std::string_view key) {
    // A length of 1 is just the opening brace, so the first field gets no comma.
    if (text_.size() > 1) {
        text_ += ',';
    }
    text_ += JsonString(key);
    text_ += ':';
}

JsonObject& JsonObject::Text(std::string_view key, std::string_view value) {
    Key(key);
    text_ += JsonString(value);
    return *this;
}

JsonObject& JsonObject::Integer(std::string_view key, int64_t value) {
    Key(key);
    char text[24];
    text_.append(text, std::to_chars(text, text + sizeof text, value).ptr);
    return *this;
}

JsonObject& JsonObject::Number(std::string_view key, std::optional<double> value) {
    Key(key);
    text_ += value ? JsonNumber(*value) : "null";
    return *this;
}

JsonObject& JsonObject::Boolean(std::string_view key, bool value) {
    Key(key);
    text_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::Time(std::string_view key, std::optional<int64_t> seconds) {
    Key(key);
    const std::string time = seconds ? JsonUtcTime(*seconds) : std::string();
    text_ += time.empty() ? "null" : JsonString(time);
    return *this;
}

JsonObject& JsonObject::Raw(std::string_view key, std::string_view json) {
    Key(key);
    // Appended unchecked: an empty or incomplete `json` would spoil the whole object.
    text_ += json;
    return *this;
}

}  // namespace tavrin
