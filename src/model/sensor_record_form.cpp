/*
 * Converts a packed sensor record into editable texts and numbers, and writes edited input back
 * into the record's bytes. The Apply functions derive the shown form again from the record they
 * are given and compare it with the input, so that record must still hold what was displayed.
 * Unset values travel as all-ones bit patterns, which is why they are tested by bits and written
 * through one helper. The question functions only inspect a finished record, so they belong after
 * the Apply step. Presets overwrite their fields without comparing.
 */
#include "model/sensor_record_form.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "model/text_forms.h"
#include "platform/cp1251.h"

namespace tavrin {
namespace {

constexpr uint32_t kRelayLinkMask = 0x3FF;
// The three 10-bit links fill bits 0 to 29; these two bits belong to none of them and must survive
// an edit.
constexpr uint32_t kRelayLinksKeptBits = 0xC0000000u;
constexpr uint32_t kEditedFlags =
    kSensorThreshold1Lower | kSensorSoundThreshold1 | kSensorSoundThreshold2;
constexpr char kReservedByte = static_cast<char>(0xFF);

// std::from_chars rejects a leading plus, so one is dropped here. "+5" becomes "5", while "+-5"
// keeps its plus and then fails StartsLikeNumber.
std::string_view WithoutPlus(std::string_view text) {
    if (!text.empty() && text.front() == '+' && text.size() > 1 && text[1] != '-') {
        text.remove_prefix(1);
    }
    return text;
}

// std::from_chars would also accept "inf" and "nan". Requiring a digit after an optional minus and
// point lets "-.5" through and stops those words.
bool StartsLikeNumber(std::string_view text) {
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
    }
    return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

// The pattern is copied as bits because it is a NaN, and IsNotSet recognises only this exact
// pattern.
float NotSetFloat() {
    float value;
    const uint32_t bits = 0xFFFFFFFFu;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string ThresholdForm(float value) {
    return IsNotSet(value) ? std::string() : std::string(TrimBlanks(ReadingForm(value)));
}

float ThresholdFrom(const std::string& text, const std::string& shown, float stored) {
    if (TrimBlanks(text) == TrimBlanks(shown)) {
        return stored;
    }
    // Unreadable text reads as 0, so the test for a value above 0 clears the threshold for it as
    // well as for a typed zero or negative number.
    const double value = ReadDecimal(text);
    return !TrimBlanks(text).empty() && value > 0 ? static_cast<float>(value) : NotSetFloat();
}

void SetFlag(uint32_t& flags, uint32_t flag, bool on) {
    flags = on ? flags | flag : flags & ~flag;
}

// A text field: left as shown, its bytes stay (unless the field was not set); otherwise the
// Windows-1251 text, at most `width` bytes, padded with `pad`, or `empty` bytes for no text.
template <size_t N>
void StoreText(char (&field)[N], std::string_view text, char pad, char empty) {
    text = TrimBlanks(text);
    // FieldText also gives an empty text for a field starting with 0xFF. Without the first test,
    // an empty serial number in a new record would count as unchanged and its bytes would stay
    // 0xFF instead of becoming blanks.
    if (field[0] != kReservedByte && text == FieldText(field)) {
        return;
    }
    if (text.empty()) {
        std::memset(field, empty, N);
        return;
    }
    const std::string bytes = Utf8ToCp1251(text);
    // Windows-1251 uses one byte per character, so cutting at the field width never splits a
    // character. A text that fills the field has no padding or terminator.
    const size_t stored = std::min(bytes.size(), N);
    std::memcpy(field, bytes.data(), stored);
    std::memset(field + stored, pad, N - stored);
}

// Controllers and presets use blank-padded texts for codes.
template <size_t N>
void StoreCode(char (&field)[N], std::string_view code) {
    const size_t stored = std::min(code.size(), N);
    std::memcpy(field, code.data(), stored);
    std::memset(field + stored, ' ', N - stored);
}

std::string Format(const char* format, unsigned number) {
    char text[32];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

}  // namespace

// Serves both as the display form and as the baseline ApplySensorAlarm compares against, so
// changing how a threshold is shown also changes what counts as untouched.
SensorAlarmInput SensorAlarmOf(const SensorRecord& record) {
    SensorAlarmInput input;
    input.threshold1 = ThresholdForm(record.threshold1);
    input.threshold2 = ThresholdForm(record.threshold2);
    input.threshold1Lower = (record.flags & kSensorThreshold1Lower) != 0;
    input.threshold1Relay = record.Threshold1Relay();
    input.threshold2Relay = record.Threshold2Relay();
    input.faultRelay = record.FaultRelay();
    input.sound1 = (record.flags & kSensorSoundThreshold1) != 0;
    input.sound2 = (record.flags & kSensorSoundThreshold2) != 0;
    return input;
}

SensorSettingsInput SensorSettingsOf(const SensorRecord& record) {
    return {FieldText(record.name), SensorAlarmOf(record)};
}

SensorEntryInput SensorEntryOf(const SensorRecord& record) {
    SensorEntryInput input;
    input.cas = FieldText(record.cas);
    input.name = FieldText(record.name);
    input.serial = FieldText(record.serial);
    input.units = FieldText(record.unitCode);
    input.upperLimit = IsNotSet(record.range) ? 0.0f : record.range;
    input.lowerLimit = IsNotSet(record.extension) ? 0.0f : record.extension;
    input.calibrationDate = record.calibrationDate;
    input.alarm = SensorAlarmOf(record);
    return input;
}

std::string CleanSensorName(std::string_view typed) {
    std::string name(TrimBlanks(typed));
    name.erase(std::remove(name.begin(), name.end(), ';'), name.end());
    return name;
}

// Length is measured after conversion: eight Cyrillic letters take 16 bytes in UTF-8 but 8 in the
// record, so they fit.
bool SensorNameFits(std::string_view name) {
    return Utf8ToCp1251(name).size() <= kSensorNameLength;
}

bool StartsWithReservedByte(std::string_view text) {
    // Trimmed first because StoreText trims too; a blank before the letter would not keep 0xFF out
    // of the first byte.
    const std::string bytes = Utf8ToCp1251(TrimBlanks(text));
    return !bytes.empty() && bytes.front() == kReservedByte;
}

double ReadDecimal(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    text = WithoutPlus(text);
    if (!StartsLikeNumber(text)) {
        return 0;
    }
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    (void)end;
    // Parsing is done in double, so the float range needs its own test: "1e39" parses without an
    // error but is above the largest float and gives 0. "1e400" already fails in from_chars.
    if (error != std::errc() || !std::isfinite(value) ||
        std::fabs(value) > std::numeric_limits<float>::max()) {
        return 0;
    }
    return value;
}

bool ParseNumberField(std::string_view text, float& value) {
    text = WithoutPlus(TrimBlanks(text));
    if (!StartsLikeNumber(text)) {
        return false;
    }
    float parsed = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] =
        std::from_chars(text.data(), last, parsed, std::chars_format::general);
    // Unlike ReadDecimal, trailing characters are an error, so "12a" is refused. The caller's
    // value is written only after every check passes.
    if (error != std::errc() || end != last || !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

std::string NumberFieldText(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

void ApplySensorAlarm(SensorRecord& record, const SensorAlarmInput& input) {
    // Taken before the record is modified, since both thresholds are compared with their original
    // shown texts.
    const SensorAlarmInput shown = SensorAlarmOf(record);
    record.threshold1 = ThresholdFrom(input.threshold1, shown.threshold1, record.threshold1);
    record.threshold2 = ThresholdFrom(input.threshold2, shown.threshold2, record.threshold2);
    // Each link is masked so that an oversized reference cannot spill into its neighbour.
    // Threshold 1 on relay 5 with the other two set to none (1023) gives 0x3FFFFC05, plus the two
    // kept bits.
    record.relayLinks =
        (record.relayLinks & kRelayLinksKeptBits) | (input.faultRelay & kRelayLinkMask) << 20 |
        (input.threshold2Relay & kRelayLinkMask) << 10 | (input.threshold1Relay & kRelayLinkMask);
    // Only these three bits change; the passive bit and the remaining flags pass through.
    SetFlag(record.flags, kSensorThreshold1Lower, input.threshold1Lower);
    SetFlag(record.flags, kSensorSoundThreshold1, input.sound1);
    SetFlag(record.flags, kSensorSoundThreshold2, input.sound2);
}

void ApplySensorSettings(SensorRecord& record, const SensorSettingsInput& input) {
    StoreText(record.name, input.name, '\0', kReservedByte);
    ApplySensorAlarm(record, input.alarm);
}

void ApplySensorEntry(SensorRecord& record, const SensorEntryInput& input) {
    StoreText(record.cas, input.cas, ' ', kReservedByte);
    StoreText(record.name, input.name, '\0', kReservedByte);
    // An empty serial number becomes blanks rather than 0xFF, because a first byte of 0xFF would
    // make IsEmpty report the slot as free.
    StoreText(record.serial, input.serial, ' ', ' ');
    StoreText(record.unitCode, input.units, ' ', kReservedByte);
    record.range = input.upperLimit;
    record.extension = input.lowerLimit;
    record.calibrationDate = input.calibrationDate;
    ApplySensorAlarm(record, input.alarm);
}

// Filling with ones does most of the work: limits and thresholds read as not set, all three links
// equal kNoRelay, and both sound bits are on. The record still counts as empty until a serial
// number is stored.
SensorRecord NewEnteredSensorRecord() {
    SensorRecord record;
    std::memset(&record, 0xFF, sizeof record);
    record.flags &= ~(kSensorThreshold1Lower | kSensorPassive);
    static_assert((kEditedFlags & kSensorPassive) == 0);
    return record;
}

// Unset floats are NaNs and would differ from themselves under ==. The packed struct has no
// padding, so comparing bytes sees only fields.
bool SameRecord(const SensorRecord& a, const SensorRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::vector<SensorQuestion> LimitQuestions(const SensorRecord& record) {
    std::vector<SensorQuestion> questions;
    if (IsNotSet(record.range)) {
        return questions;
    }
    // Strictly above: a threshold equal to the measuring limit raises no question.
    if (!IsNotSet(record.threshold1) && record.threshold1 > record.range) {
        questions.push_back(SensorQuestion::kThreshold1AboveLimit);
    }
    if (!IsNotSet(record.threshold2) && record.threshold2 > record.range) {
        questions.push_back(SensorQuestion::kThreshold2AboveLimit);
    }
    return questions;
}

std::vector<SensorQuestion> MissingThresholdQuestions(const SensorRecord& record) {
    std::vector<SensorQuestion> questions;
    if (record.Threshold1Relay() != kNoRelay && IsNotSet(record.threshold1)) {
        questions.push_back(SensorQuestion::kThreshold1Missing);
    }
    if (record.Threshold2Relay() != kNoRelay && IsNotSet(record.threshold2)) {
        questions.push_back(SensorQuestion::kThreshold2Missing);
    }
    return questions;
}

// Builds the list in display order and marks the first entry whose reference equals the current
// one. The callback must be callable; it is asked about zero-based indexes 0 to 246.
RelayChoices MakeRelayChoices(uint32_t current, int builtInCount,
                              const std::function<bool(int index)>& relayInstalled) {
    constexpr uint32_t kFirstBuiltInReference = 255;
    constexpr int kNetworkRelays = 247;
    RelayChoices choices;
    auto add = [&](std::string text, uint32_t reference) {
        if (reference == current && choices.selected < 0) {
            // The size before the push is the index the new item will get.
            choices.selected = static_cast<int>(choices.items.size());
        }
        choices.items.push_back({std::move(text), reference});
    };
    add("не уст.", kNoRelay);
    // Built-in relay k has reference 255 + k, so the first one offered, 2, is 257.
    for (int k = 2; k <= builtInCount; ++k) {
        add("встр. " + BuiltInRelayText(static_cast<unsigned>(k)),
            kFirstBuiltInReference + static_cast<uint32_t>(k));
    }
    for (int index = 0; index < kNetworkRelays; ++index) {
        if (relayInstalled(index)) {
            add(RelayNumberText(static_cast<unsigned>(index)), static_cast<uint32_t>(index) + 1);
        }
    }
    if (choices.selected < 0) {
        add(Format("?? %03u", current), current);
    }
    return choices;
}

std::string GasPresetText(const GasPreset& preset) {
    return std::string(preset.formula) + " (" + std::string(preset.cas) + ")";
}

// The loop runs on after a match, which is what makes the last row win. A result of 0 can mean
// either row 0 or no match.
size_t GasPresetIndexForCas(std::string_view cas) {
    size_t found = 0;
    for (size_t i = 0; i < kOfferedGasPresets; ++i) {
        if (GasPresetTable[i].cas == cas) {
            found = i;
        }
    }
    return found;
}

void ApplyGasPreset(SensorRecord& record, const GasPreset& preset) {
    StoreCode(record.cas, preset.cas);
    StoreCode(record.unitCode, preset.unitCode);
    record.extension = 0.0f;
    record.range = preset.range;
    // A preset threshold of 0 or less stands for none; copied as it is, it would count as a set
    // threshold.
    record.threshold1 = preset.threshold1 > 0 ? preset.threshold1 : NotSetFloat();
    record.threshold2 = preset.threshold2 > 0 ? preset.threshold2 : NotSetFloat();
    SetFlag(record.flags, kSensorThreshold1Lower, preset.threshold1Lower);
}

}  // namespace tavrin
