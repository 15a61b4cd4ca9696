#pragma once

#include <cstdint>

namespace tavrin {

// Configuration errors of one sensor found by the network diagnostics.
enum DiagnosticsFlag : int32_t {
    kDiagThreshold1NotSet = 0x001,
    kDiagThreshold2NotSet = 0x002,
    kDiagThreshold1NoRelay = 0x004,
    kDiagThreshold2NoRelay = 0x008,
    kDiagRelay1NoThreshold = 0x010,
    kDiagRelay2NoThreshold = 0x020,
    kDiagRelay1Missing = 0x040,
    kDiagRelay2Missing = 0x080,
    kDiagAlarmRelayMissing = 0x100,
};

struct DiagnosticsError {
    int32_t index = 0;   // sensor slot 0..63
    int32_t number = 0;  // sensor number as shown
    int32_t flags = 0;

    bool operator==(const DiagnosticsError&) const = default;
};

}  // namespace tavrin
