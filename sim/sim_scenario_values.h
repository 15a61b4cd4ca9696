#pragma once

#include <cstdint>
#include <string>

#include "sim_controller_config.h"

namespace tavrin {

// Value parsers of the scenario format; each returns false on text it cannot take.
bool SimParseUnsigned(const std::string& text, uint32_t max, uint32_t& out);  // decimal or 0x..
bool SimParseFloat(const std::string& text, float& out);
bool SimParseBool(const std::string& text, bool& out);                // 0/1, yes/no, on/off
bool SimParseThreshold(const std::string& text, float& out);          // number or "none"
bool SimParseRelayReference(const std::string& text, uint32_t& out);  // none, N, iN
bool SimParseCondition(const std::string& text, SimCondition& out);
bool SimParseSound(const std::string& text, uint32_t& flags);  // none, 1, 2, 1,2
// "P/D/X": period and duration in seconds and a third part parsed by the caller.
bool SimParseEpisode(const std::string& text, uint32_t& period, uint32_t& duration,
                     std::string& third);

// The value to store in a record's float field: -1 means not set, all 0xFF bytes. Records
// are packed, so their fields are assigned, never bound to a reference.
float SimFloatFieldValue(float value);

}  // namespace tavrin
