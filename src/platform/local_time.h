#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace tavrin {

// The operator's words for a time: "dd.mm.yyyy hh:mm:ss" in the station's time zone.
inline constexpr const char* kLocalTimePattern = "%d.%m.%Y %H:%M:%S";

// A time (seconds since 1970 UTC) in the station's time zone; empty when it has none.
inline std::string LocalTimeText(int64_t seconds, const char* pattern = kLocalTimePattern) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (localtime_r(&time, &parts) == nullptr) {
        return {};
    }
    char text[64];
    const size_t length = std::strftime(text, sizeof text, pattern, &parts);
    return std::string(text, length);
}

}  // namespace tavrin
