#pragma once

#include <cstdint>
#include <string>

#include "model/controller_data.h"
#include "model/journal_records.h"

namespace tavrin {

// Header and row texts (UTF-8, cells joined by ";") of the recording files.

std::string MeasurementsHeader();
// The row of sensor slot `index` at time `now`; the caller checks that the slot is
// installed.
std::string MeasurementRow(const ControllerData& image, unsigned index, int64_t now);
// The state cell of a sensor: the first condition of its status byte that applies.
std::string SensorStateText(uint8_t status, bool passive, bool compactModel);

// The placeholders of the sensor cells.
inline constexpr const char* kNoNameText = "<не установлено>";
inline constexpr const char* kUnknownComponentText = "<неизвестный>";
inline constexpr const char* kNoReadingText = "н/д";

// The component formula, else the record's CAS; empty when neither is known.
std::string SensorComponentCell(const SensorRecord& record);
// The unit text, else the record's unit code.
std::string SensorUnitCell(const SensorRecord& record);

// The first condition of the state cell that applies: a status bit, kSensorPassiveCondition,
// or 0 when none does; and its text on either model (empty for 0).
inline constexpr unsigned kSensorPassiveCondition = 0x100;
unsigned SensorStateCondition(uint8_t status, bool passive);
std::string SensorConditionText(unsigned condition, bool compactModel);

std::string EventJournalHeader();
std::string MeJournalHeader();
// Time and 14 label/reading pairs; an empty reading slot gives two empty cells. Readings
// keep their trailing blanks and take a decimal comma.
std::string MeJournalRow(const ControllerData& image, const ControllerMeJournalRecord& record);

}  // namespace tavrin
