#pragma once

#include <string>
#include <vector>

#include "engine/diagnostics_error.h"

namespace tavrin {

// The network diagnostics as the operator reads it: one group per kind of configuration
// error, each naming its sensors. Texts are UTF-8.
struct DiagnosticsLine {
    std::string text;
    int index;  // sensor slot
};

struct DiagnosticsGroup {
    std::string text;
    std::vector<DiagnosticsLine> sensors;
};

// Groups in the order thresholds not set, threshold without relay, relay without threshold,
// unknown relay; empty groups are left out. A sensor appears in every group it belongs to.
std::vector<DiagnosticsGroup> GroupDiagnostics(const std::vector<DiagnosticsError>& errors);

}  // namespace tavrin
