/*
 * Builds the headers and rows of the measurements and journal files from a controller image. A
 * measurement row gathers one slot's record, status and value from three arrays that share an
 * index. Its state cell comes from one ordered rule table: SensorStateCondition finds the
 * condition and SensorConditionText looks up the wording. Headers and rows are built separately,
 * so a change to the cells of one must be matched in the other.
 */
#include "recording/csv_rows.h"

#include <bit>
#include <vector>

#include "model/text_forms.h"
#include "recording/csv_format.h"

namespace tavrin {

namespace {

// The state texts, first match wins. A bit whose meaning depends on the model has two texts.
struct StateRule {
    unsigned condition;
    const char* text;
    const char* compactText;
};

// Order is priority: a passive sensor over a threshold reads as passive, and one over both
// thresholds reports threshold 2. The two text columns differ just for the third and fourth rules,
// whose bits mean short circuit and overflow on the compact model.
constexpr StateRule kStateRules[] = {
    {kSensorNotAnswering, "датчик не отвечает", "датчик не отвечает"},
    {kSensorFaulty, "датчик неисправен", "датчик неисправен"},
    {kSensorShortOrNewSensor, "новый сенсор", "короткое замыкание"},
    {kSensorOverflowOrNewSerial, "новый серийный номер", "переполнение"},
    {kSensorPassiveCondition, "пассивный", "пассивный"},
    {kSensorThreshold2, "превышен порог 2", "превышен порог 2"},
    {kSensorThreshold1, "превышен порог 1", "превышен порог 1"},
};

std::string OrDefault(std::string text, const char* fallback) {
    return text.empty() ? std::string(fallback) : text;
}

}  // namespace

std::string SensorComponentCell(const SensorRecord& record) {
    std::string component = ComponentText(record);
    return component.empty() ? FieldText(record.cas) : component;
}

std::string SensorUnitCell(const SensorRecord& record) {
    std::string unit = UnitText(record);
    return unit.empty() ? FieldText(record.unitCode) : unit;
}

unsigned SensorStateCondition(uint8_t status, bool passive) {
    for (const StateRule& rule : kStateRules) {
        // kSensorPassiveCondition is 0x100, outside the 8-bit status, so a test against the status
        // could never match; the separate flag answers for it.
        const bool applies =
            rule.condition == kSensorPassiveCondition ? passive : (status & rule.condition) != 0;
        if (applies) {
            return rule.condition;
        }
    }
    return 0;
}

std::string SensorConditionText(unsigned condition, bool compactModel) {
    for (const StateRule& rule : kStateRules) {
        if (rule.condition == condition) {
            return compactModel ? rule.compactText : rule.text;
        }
    }
    return {};
}

std::string SensorStateText(uint8_t status, bool passive, bool compactModel) {
    const unsigned condition = SensorStateCondition(status, passive);
    // Condition 0 has no rule and would give an empty text, so a sensor with nothing to report
    // gets its wording here.
    return condition != 0 ? SensorConditionText(condition, compactModel) : "активный";
}

std::string MeasurementsHeader() {
    return JoinCsvCells(
        {"Время", "Адрес", "Название", "Компонент", "Показания", "Ед.изм.", "Состояние"});
}

std::string MeasurementRow(const ControllerData& image, unsigned index, int64_t now) {
    const SensorRecord& record = image.sensors[index];
    const uint8_t status = image.sensorStatus[index];
    const bool valid = (status & kSensorReadingValid) != 0;
    // Without the valid bit the reading cell shows the placeholder and the unit cell stays empty,
    // whatever value the slot holds.
    std::string reading = kNoReadingText;
    if (valid) {
        // The reading form ends in a blank, which this cell drops. Its decimal comma does not
        // split the cell, because cells are joined by ";".
        reading = TrimText(FormatReading(image.sensorValue[index]));
        ToDecimalComma(reading);
    }
    return JoinCsvCells({
        FormatTime(now, kCsvTimePattern),
        SensorNumberText(index),
        OrDefault(FieldText(record.name), kNoNameText),
        OrDefault(SensorComponentCell(record), kUnknownComponentText),
        reading,
        valid ? SensorUnitCell(record) : std::string(),
        SensorStateText(status, record.IsPassive(), image.recordFormat68 != 0),
    });
}

std::string EventJournalHeader() {
    return JoinCsvCells({"Время", "Событие"});
}

std::string MeJournalHeader() {
    std::vector<std::string> cells{"Время"};
    // One label and reading pair per slot, the same count MeJournalRow writes.
    for (int i = 0; i < kMeJournalReadings; ++i) {
        cells.emplace_back("Датчик");
        cells.emplace_back("Показания");
    }
    return JoinCsvCells(cells);
}

std::string MeJournalRow(const ControllerData& image, const ControllerMeJournalRecord& record) {
    std::vector<std::string> cells{FormatTime(record.time, kCsvTimePattern)};
    for (int i = 0; i < kMeJournalReadings; ++i) {
        const float value = record.readings[i];
        // An unset reading still takes two cells, so that later pairs stay under their headings.
        if (IsNotSet(value)) {
            cells.emplace_back();
            cells.emplace_back();
            continue;
        }
        // 64-bit so that a corrupt first slot near 2^32 cannot wrap to a small number.
        const uint64_t slot = uint64_t{record.firstSlot} + static_cast<uint64_t>(i);
        // Labels count from 1: with firstSlot 60 the first three readings get 61, 62 and 63, and
        // slot 63 and above get 65.
        const unsigned number = slot < 63 ? static_cast<unsigned>(slot) + 1 : 65;
        std::string reading = FormatReading(value);
        ToDecimalComma(reading);
        cells.push_back(MakeSensorLabel(image, number));
        cells.push_back(std::move(reading));
    }
    return JoinCsvCells(cells);
}

}  // namespace tavrin
