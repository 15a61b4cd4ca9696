#pragma once

#include <array>
#include <string_view>

namespace tavrin {

inline constexpr float kPresetNotSet = -1.0f;

// Defaults for a gas component: what the sensor entry dialog offers and how a CAS number is
// named. Texts are UTF-8; values are single precision as the records hold them.
struct GasPreset {
    std::string_view cas;
    std::string_view formula;  // formula or name
    std::string_view unitCode;
    float range;
    float threshold1;  // kPresetNotSet when the component has no default
    float threshold2;
    bool threshold1Lower;  // threshold 1 is a lower limit
};

inline constexpr std::array<GasPreset, 41> GasPresetTable{{
    {"10102-44-0", "NO2", "mgm3", 32.0f, 2.0f, 10.0f, false},
    {"10102-43-9", "NO", "mgm3", 32.0f, 5.0f, 10.0f, false},
    {"7664-41-7", "NH3", "mgm3", 200.0f, 20.0f, 60.0f, false},
    {"12385-13-6", "H2", "percentV", 4.0f, 0.4f, 0.8f, false},
    {"7647-01-0", "HCl", "mgm3", 32.0f, 5.0f, 15.0f, false},
    {"7440-59-7", "He", "percentV", 100.0f, kPresetNotSet, kPresetNotSet, false},
    {"7782-44-7", "O2", "percentV", 32.0f, 18.0f, 23.0f, true},
    {"74-82-8", "CH4", "percentV", 5.0f, 0.5f, 1.0f, false},
    {"67-56-1", "CH3OH", "mgm3", 32.0f, 5.0f, 15.0f, false},
    {"74-98-6", "C3H8", "percentV", 2.0f, 0.2f, 0.4f, false},
    {"7783-06-4", "H2S", "mgm3", 32.0f, 3.0f, 10.0f, false},
    {"7446-09-5", "SO2", "mgm3", 32.0f, 2.0f, 5.0f, false},
    {"74-98-6", "CH", "percentV", 1.0f, 0.1f, 0.2f, false},
    {"124-38-9", "CO2", "percentV", 5.0f, 0.5f, 1.5f, false},
    {"630-08-0", "CO", "mgm3", 300.0f, 20.0f, 100.0f, false},
    {"50-00-0", "H2CO", "mgm3", 32.0f, 0.5f, 1.5f, false},
    {"7782-50-5", "Cl2", "mgm3", 32.0f, 1.0f, 5.0f, false},
    {"64-17-5", "C2H5OH", "mgm3", 5000.0f, 1000.0f, 5000.0f, false},
    {"110-54-3", "C6H14", "mgm3", 5.0f, 0.1f, 0.2f, false},
    {"106-97-8", "C4H10", "mgm3", 5.0f, 0.14f, 0.28f, false},
    {"75-28-5", "i-C4H10", "mgm3", 5.0f, 0.13f, 0.26f, false},
    {"115-11-7", "i-C4H8", "mgm3", 5.0f, 0.2f, 0.4f, false},
    {"67-64-1", "C3H8O", "mgm3", 5.0f, 0.25f, 0.5f, false},
    {"71-43-2", "C6H6", "mgm3", 5.0f, 0.12f, 0.24f, false},
    {"108-88-3", "C7H8", "mgm3", 5.0f, 0.11f, 0.22f, false},
    {"95-47-6", "C8H10", "mgm3", 5.0f, 0.1f, 0.2f, false},
    {"141-78-6", "C4H8O2", "mgm3", 5.0f, 0.22f, 0.44f, false},
    {"10294-34-5", "BCl3", "mgm3", 30.0f, 1.0f, kPresetNotSet, false},
    {"7803-62-5", "SiH4", "mgm3", 1000.0f, kPresetNotSet, kPresetNotSet, false},
    {"7783-54-2", "NF3", "mgm3", 100.0f, 10.0f, kPresetNotSet, false},
    {"10035-10-6", "HBr", "mgm3", 30.0f, 2.0f, kPresetNotSet, false},
    {"10028-15-6", "O3", "mgm3", 10.0f, 0.1f, kPresetNotSet, false},
    {"7784-42-1", "AsH3", "mgm3", 10.0f, 0.1f, kPresetNotSet, false},
    {"7803-51-2", "PH3", "mgm3", 10.0f, 0.1f, kPresetNotSet, false},
    {"74-90-8", "HCN", "mgm3", 10.0f, 0.3f, kPresetNotSet, false},
    {"86290-81-5", "Бензин", "LEL", 100.0f, 10.0f, 20.0f, false},
    {"8008-20-6", "Керосин", "LEL", 100.0f, 10.0f, 20.0f, false},
    {"68334-30-5", "Дизель", "LEL", 100.0f, 10.0f, 20.0f, false},
    {"xxxxx-xx-x", "Нефть", "LEL", 100.0f, 10.0f, 20.0f, false},
    {"MPC", "MPC", "SumMPC", 1.0f, 1.0f, kPresetNotSet, false},
    {"NOx", "NOx", "mgm3", 32.0f, 2.0f, 10.0f, false},
}};

// The first row with exactly this CAS text (two rows share "74-98-6"; the first wins);
// nullptr when there is none.
constexpr const GasPreset* FindGasPreset(std::string_view cas) {
    for (const GasPreset& preset : GasPresetTable) {
        if (preset.cas == cas) {
            return &preset;
        }
    }
    return nullptr;
}

}  // namespace tavrin
