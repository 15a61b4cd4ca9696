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

std::string EventJournalHeader();
std::string MeJournalHeader();
// Time and 14 label/reading pairs; an empty reading slot gives two empty cells. Readings
// keep their trailing blanks and take a decimal comma.
std::string MeJournalRow(const ControllerData& image, const ControllerMeJournalRecord& record);

}  // namespace tavrin
