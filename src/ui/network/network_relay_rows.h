#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/report/report_list_model.h"

namespace tavrin {

struct ControllerSnapshot;

// Row flags of the network relays and built-in relays tables (item data = flags | index).
enum RelayRowFlag : uint32_t {
    kRelayRowNoName = 0x100,
    kRelayRowNoState = 0x200,
    kRelayRowOn = 0x400,
    kRelayRowFault = 0x800,
    kRelayRowNoLink = 0x2000,
    kRelayRowNotRunning = 0x4000,
};

inline constexpr int kRelayStateColumn = 2;
inline constexpr int kRelayFixedColumnsWidth = 280;
inline constexpr int kRelayStateColumnMinimum = 160;

// The network relay at a slot: ID, name, state; none for an empty slot. itemData holds the
// flags and the slot.
std::optional<ReportRow> BuildRelayRow(const ControllerSnapshot& controller, int slot);
std::vector<ReportColumn> RelayColumns();
ReportCellColours RelayCellColours(uint32_t flags, int column);
std::string RelayExportHeader();

// The built-in relays 2..n (relay 1 is the controller's own and never listed); empty when
// the controller's relay states are not known.
std::vector<ReportRow> BuildIntRelayRows(const ControllerSnapshot& controller);
std::vector<ReportColumn> IntRelayColumns();
ReportCellColours IntRelayCellColours(uint32_t flags, int column);

}  // namespace tavrin
