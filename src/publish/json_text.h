#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

// The pieces of the JSON the station publishes. Texts come out as well-formed UTF-8 whatever
// bytes went in; numbers never follow the locale.

// A JSON string: quotes, backslashes and control characters escaped, each byte that starts
// no well-formed UTF-8 character replaced by U+FFFD.
std::string JsonString(std::string_view text);
// The shortest text that reads back as the same number; a value that is exactly a float
// (every reading a controller gives) is written as that float, so 12.3f gives 12.3.
// NaN and infinities, which JSON cannot carry, give null.
std::string JsonNumber(double value);
// Seconds since 1970 as "YYYY-MM-DDTHH:MM:SSZ".
std::string JsonUtcTime(int64_t seconds);

// One JSON object built field by field, in the order given.
class JsonObject {
public:
    JsonObject& Text(std::string_view key, std::string_view value);
    JsonObject& Integer(std::string_view key, int64_t value);
    JsonObject& Number(std::string_view key, std::optional<double> value);  // null when absent
    JsonObject& Boolean(std::string_view key, bool value);
    JsonObject& Time(std::string_view key, std::optional<int64_t> seconds);  // null when absent
    // A value that is JSON already (an object or an array built here).
    JsonObject& Raw(std::string_view key, std::string_view json);

    std::string Finish() const { return text_ + "}"; }

private:
    void Key(std::string_view key);

    std::string text_ = "{";
};

}  // namespace tavrin
