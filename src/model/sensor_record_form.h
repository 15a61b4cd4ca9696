#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/gas_preset_table.h"
#include "model/sensor_record.h"

namespace tavrin {

// How the sensor configuration dialogs turn what the operator typed into the bytes of a
// sensor record, and a record back into what they show. Texts are UTF-8; records hold
// Windows-1251.

// Thresholds, relay links and sound: the part of a sensor's settings both dialogs edit.
struct SensorAlarmInput {
    std::string threshold1;  // texts as typed
    std::string threshold2;
    bool threshold1Lower = false;
    uint32_t threshold1Relay = kNoRelay;
    uint32_t threshold2Relay = kNoRelay;
    uint32_t faultRelay = kNoRelay;
    bool sound1 = false;
    bool sound2 = false;
};

// The name, thresholds, relay links and sound options of one sensor.
struct SensorSettingsInput {
    std::string name;
    SensorAlarmInput alarm;
};

// Everything the entry dialog writes into a whole record.
struct SensorEntryInput {
    std::string cas;
    std::string name;
    std::string serial;
    std::string units;
    float upperLimit = 0;
    float lowerLimit = 0;
    uint32_t calibrationDate = 0;
    SensorAlarmInput alarm;
};

inline constexpr size_t kSensorNameLength = 8;

// --- Reading a record for display ---

// Thresholds in the reading form without blanks (empty when not set), links and sound bits.
SensorAlarmInput SensorAlarmOf(const SensorRecord& record);
SensorSettingsInput SensorSettingsOf(const SensorRecord& record);
// Limits not set read as 0; the calibration date is passed on as stored.
SensorEntryInput SensorEntryOf(const SensorRecord& record);

// --- Checking typed texts ---

// A typed name as it is stored: trimmed, without any ";".
std::string CleanSensorName(std::string_view typed);
// At most 8 Windows-1251 bytes.
bool SensorNameFits(std::string_view name);
// A text field that begins with "я" would store 0xFF as its first byte, which the record
// reserves for "not set" (and, in the serial number, for an empty slot).
bool StartsWithReservedByte(std::string_view text);

// A decimal number read as far as it goes: leading blanks skipped, "." as the decimal point,
// reading stops at the first character that cannot continue the number; 0 when the text
// does not begin with a number or the number is out of a float's range.
double ReadDecimal(std::string_view text);
// The whole trimmed text as a finite float ("." as the decimal point); false otherwise.
bool ParseNumberField(std::string_view text, float& value);
// The shortest text that reads back as exactly the same float.
std::string NumberFieldText(float value);

// --- Building a record ---

// Each Apply works on the record its input was shown from (SensorXxxOf of the same record):
// a text the operator left as it was shown keeps the record's bytes, so that a record nobody
// changed is rebuilt byte for byte (the reading form rounds thresholds, and a controller may
// pad texts differently from the station).

// Thresholds, direction, relay links (bits 30 and 31 kept) and sound bits. A threshold is
// stored when its trimmed text reads as a number above 0, otherwise it is cleared.
void ApplySensorAlarm(SensorRecord& record, const SensorAlarmInput& input);
// The name (cleaned and checked) zero-padded, 8 bytes of 0xFF when empty; then the alarm part.
void ApplySensorSettings(SensorRecord& record, const SensorSettingsInput& input);
// Every field of the entry dialog; other bytes stay. CAS and units are blank-padded (0xFF
// when empty), the serial number blank-padded (8 blanks when empty), the name as above.
void ApplySensorEntry(SensorRecord& record, const SensorEntryInput& input);

// A record about to be entered into an empty slot: all bytes 0xFF, threshold 1 an upper
// limit, the sensor active, sound on both thresholds.
SensorRecord NewEnteredSensorRecord();

bool SameRecord(const SensorRecord& a, const SensorRecord& b);

// --- What to confirm before a record is sent, in the order asked ---

enum class SensorQuestion {
    kThreshold1AboveLimit,
    kThreshold2AboveLimit,
    kThreshold1Missing,  // a relay on threshold 1 without threshold 1
    kThreshold2Missing,
};

// Thresholds above the measuring limit (none when the limit is not set).
std::vector<SensorQuestion> LimitQuestions(const SensorRecord& record);
// Relays bound to thresholds that are not set.
std::vector<SensorQuestion> MissingThresholdQuestions(const SensorRecord& record);

// --- Relay choices ---

struct RelayChoice {
    std::string text;
    uint32_t reference;
};

struct RelayChoices {
    std::vector<RelayChoice> items;
    int selected = -1;
};

// "не уст." (none), built-in relays 2..builtInCount ("встр. i%02u"), network relays with a
// record ("%03u"); a current reference none of them stands for is appended as "?? %03u" so
// it is shown and kept.
RelayChoices MakeRelayChoices(uint32_t current, int builtInCount,
                              const std::function<bool(int index)>& relayInstalled);

// --- Component presets ---

// Only the gas components: the last two rows of the table are not offered.
inline constexpr size_t kOfferedGasPresets = 39;
// "formula (CAS)".
std::string GasPresetText(const GasPreset& preset);
// The last offered row with this CAS; 0 when none has it.
size_t GasPresetIndexForCas(std::string_view cas);
// Component, units, limits, thresholds and direction from the row; other fields stay.
void ApplyGasPreset(SensorRecord& record, const GasPreset& preset);

}  // namespace tavrin
