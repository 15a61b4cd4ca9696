/*
 * Checks the constant tables of the model: unit codes with their display texts, gas presets keyed
 * by CAS, and the properties and signatures of the two controller models. Rules that hold across a
 * table are tested by walking its rows, and chosen rows are compared with literal values. The
 * preset and unit tables depend on each other, since a preset's unit code must be known to
 * FindUnitDisplay. Some tests name presets by row index, so reordering rows breaks them.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/gas_preset_table.h"
#include "model/model_properties.h"
#include "model/unit_table.h"

namespace tavrin {
namespace {

TEST(UnitTableTest, CodesAreUniqueAndLookupIsExact) {
    std::set<std::string_view> codes;
    for (const UnitEntry& entry : UnitTable) {
        // insert() reports false in second when the code is already in the set, which is how a
        // duplicate row shows up.
        EXPECT_TRUE(codes.insert(entry.code).second) << entry.code;
        EXPECT_EQ(FindUnitDisplay(entry.code), entry.display);
    }
    EXPECT_EQ(FindUnitDisplay("ppmr"), "млн-1");
    EXPECT_EQ(FindUnitDisplay("mgm3"), "мг/м3");
    // An empty result stands for "no such code"; the lookup neither folds case nor falls back to
    // the code itself.
    EXPECT_TRUE(FindUnitDisplay("PPM").empty());
    EXPECT_TRUE(FindUnitDisplay("").empty());
}

TEST(UnitTableTest, AUnitsFieldShowsTheDisplayAndStoresTheCode) {
    const struct {
        std::string_view stored;
        std::string_view shown;
    } cases[] = {
        {"percentV", "% об."}, {"mgm3", "мг/м3"}, {"ppm", "ppm"},  // code and display alike
        {"xyz", "xyz"},                                            // unknown: shown as stored
        {"", ""},
    };
    // Each pair is checked in both directions, so a code missing from the table survives being
    // shown and read back.
    for (const auto& c : cases) {
        EXPECT_EQ(UnitInputText(c.stored), c.shown) << c.stored;
        EXPECT_EQ(UnitCodeForInput(c.shown), c.stored) << c.shown;
    }
    EXPECT_EQ(UnitCodeForInput("mgm3"), "mgm3");  // a code typed directly stays itself
}

TEST(GasPresetTableTest, FirstMatchWinsForASharedCas) {
    // Comparing addresses at compile time proves which of the two rows is returned, and requires
    // the lookup to stay constexpr.
    static_assert(FindGasPreset("74-98-6") == &GasPresetTable[9]);
    const GasPreset* propane = FindGasPreset("74-98-6");
    ASSERT_NE(propane, nullptr);
    EXPECT_EQ(propane->formula, "C3H8");
    EXPECT_EQ(propane->range, 2.0f);
    EXPECT_EQ(GasPresetTable[12].formula, "CH");
    // The lookup does not trim, so a blank-padded CAS has to be trimmed before it gets here.
    EXPECT_EQ(FindGasPreset("74-98-6 "), nullptr);
}

TEST(GasPresetTableTest, EveryOtherRowIsFoundByItsCas) {
    for (const GasPreset& preset : GasPresetTable) {
        // Row 12 is hidden behind row 9, so looking up its CAS would return a different address.
        if (&preset == &GasPresetTable[12]) {
            continue;  // the second "74-98-6"
        }
        EXPECT_EQ(FindGasPreset(preset.cas), &preset) << preset.cas;
        EXPECT_FALSE(FindUnitDisplay(preset.unitCode).empty()) << preset.unitCode;
    }
}

TEST(GasPresetTableTest, RowsHoldSinglePrecisionValues) {
    const struct {
        std::string_view cas;
        std::string_view formula;
        std::string_view unit;
        float range, threshold1, threshold2;
        bool lower;
    } cases[] = {
        {"12385-13-6", "H2", "percentV", 4.0f, 0.4f, 0.8f, false},
        {"7782-44-7", "O2", "percentV", 32.0f, 18.0f, 23.0f, true},
        {"7440-59-7", "He", "percentV", 100.0f, kPresetNotSet, kPresetNotSet, false},
        {"64-17-5", "C2H5OH", "mgm3", 5000.0f, 1000.0f, 5000.0f, false},
        {"75-28-5", "i-C4H10", "mgm3", 5.0f, 0.13f, 0.26f, false},
        {"xxxxx-xx-x", "Нефть", "LEL", 100.0f, 10.0f, 20.0f, false},
        {"MPC", "MPC", "SumMPC", 1.0f, 1.0f, kPresetNotSet, false},
    };
    for (const auto& c : cases) {
        const GasPreset* row = FindGasPreset(c.cas);
        ASSERT_NE(row, nullptr) << c.cas;
        EXPECT_EQ(row->formula, c.formula);
        EXPECT_EQ(row->unitCode, c.unit);
        // Exact comparison works because both sides are float: 0.13f equals a stored 0.13f but not
        // the double 0.13.
        EXPECT_EQ(row->range, c.range);
        EXPECT_EQ(row->threshold1, c.threshold1);
        EXPECT_EQ(row->threshold2, c.threshold2);
        EXPECT_EQ(row->threshold1Lower, c.lower);
    }
}

TEST(GasPresetTableTest, OnlyOxygenHasALowerThreshold) {
    for (const GasPreset& preset : GasPresetTable) {
        EXPECT_EQ(preset.threshold1Lower, preset.formula == "O2") << preset.formula;
    }
}

TEST(ModelPropertiesTest, TwoModelsAndTheirSignatures) {
    const ModelProperties* large = FindModelProperties(kModel64);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->sensorSlots, 64);
    EXPECT_EQ(large->sensorRecordSize, 64u);
    EXPECT_EQ(large->builtInRelays, 16);
    EXPECT_FALSE(large->pagedJournals);

    const ModelProperties* compact = FindModelProperties(kModel8);
    ASSERT_NE(compact, nullptr);
    EXPECT_EQ(compact->sensorSlots, 8);
    EXPECT_EQ(compact->sensorRecordSize, 68u);
    EXPECT_EQ(compact->builtInRelays, 17);
    EXPECT_TRUE(compact->pagedJournals);

    EXPECT_EQ(FindModelProperties(kModelUnknown), nullptr);
    EXPECT_EQ(FindModelProperties(kModelForeign), nullptr);

    EXPECT_EQ(ModelForSignature(0x37A78C5A), kModel64);
    EXPECT_EQ(ModelForSignature(0x9CD859D0), kModel8);
    EXPECT_EQ(ModelForSignature(0), kModelForeign);
    // 0x37A78C5A with its four bytes reversed.
    EXPECT_EQ(ModelForSignature(0x5A8CA737), kModelForeign);  // byte-swapped is foreign
}

}  // namespace
}  // namespace tavrin
