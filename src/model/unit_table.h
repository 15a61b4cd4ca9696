#pragma once

#include <array>
#include <string_view>

namespace tavrin {

// A unit code as the controller stores it, and how the station shows it (UTF-8).
struct UnitEntry {
    std::string_view code;
    std::string_view display;
};

inline constexpr std::array<UnitEntry, 8> UnitTable{{
    {"percentV", "% об."},
    {"mgm3", "мг/м3"},
    {"gm3", "г/м3"},
    {"ppm", "ppm"},
    {"ppmr", "млн-1"},
    {"LEL", "%НКПР"},
    {"mA", "мА"},
    {"SumMPC", "%SumMPC"},
}};

// The display text of an exactly matching code; empty when the code is not in the table.
constexpr std::string_view FindUnitDisplay(std::string_view code) {
    for (const UnitEntry& entry : UnitTable) {
        if (entry.code == code) {
            return entry.display;
        }
    }
    return {};
}

}  // namespace tavrin
