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

// What a units field shows for a stored code: its display text, or the code itself when the
// table does not know it.
constexpr std::string_view UnitInputText(std::string_view code) {
    const std::string_view display = FindUnitDisplay(code);
    return display.empty() ? code : display;
}

// The code to store for what was typed into a units field: the code of a display text, or
// the typed text as it stands (a code typed directly, or one the table does not know).
constexpr std::string_view UnitCodeForInput(std::string_view typed) {
    for (const UnitEntry& entry : UnitTable) {
        if (entry.display == typed) {
            return entry.code;
        }
    }
    return typed;
}

}  // namespace tavrin
