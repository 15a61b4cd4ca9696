/*
 * Turns a controller snapshot into the rows of the network relay and built-in relay tables and
 * chooses their cell colours. The row builders put the state into flags and join them with the
 * slot number in the row's item data. The colour functions work from the flags alone, without a
 * snapshot, so whatever is to affect a colour must first become a flag. Both tables use the same
 * link and measurement flags.
 */
#include "ui/network/network_relay_rows.h"

#include "model/controller_model.h"
#include "model/controller_snapshot.h"
#include "model/text_forms.h"

namespace tavrin {
namespace {

const QColor kGrey(128, 128, 128);
const QColor kOnBackground(220, 220, 255);

// Flags every relay row carries from the controller's state.
uint32_t LinkFlags(const ControllerSnapshot& controller, bool& link) {
    // Without a link both flags are set, so a test for kRelayRowNotRunning alone also covers a
    // lost link.
    link = controller.IsControllerReady();
    if (!link) {
        return kRelayRowNoLink | kRelayRowNotRunning;
    }
    return controller.IsMeasurementRunning() ? 0u : uint32_t{kRelayRowNotRunning};
}

// The order of the tests sets the priority, and the first match ends the search. A status with
// both kRelayNotAnswering and kRelaySwitchedOn reads "реле не отвечает" and marks a fault, not an
// "on" row. The switched-on bit counts only once kRelayStateKnown is set; a relay that is off adds
// no flag.
QString RelayState(uint8_t status, uint32_t& flags) {
    if (status & kRelayNotAnswering) {
        flags |= kRelayRowFault;
        return QStringLiteral("реле не отвечает");
    }
    if (status & kRelayFaulty) {
        flags |= kRelayRowFault;
        return QStringLiteral("реле неисправно");
    }
    if (!(status & kRelayStateKnown)) {
        flags |= kRelayRowNoState;
        return QStringLiteral("н/д");
    }
    if (status & kRelaySwitchedOn) {
        flags |= kRelayRowOn;
        return QStringLiteral("включено");
    }
    return QStringLiteral("отключено");
}

}  // namespace

std::optional<ReportRow> BuildRelayRow(const ControllerSnapshot& controller, int slot) {
    RelayRecord record{};
    // An empty slot or an unreadable record gives no row at all, which callers take as a slot to
    // skip.
    if (!controller.IsRelayInstalled(slot) || !controller.GetRelayRecord(slot, record)) {
        return std::nullopt;
    }
    bool link = false;
    uint32_t flags = LinkFlags(controller, link);
    ReportRow row;
    row.cells << QString::fromStdString(RelayNumberText(static_cast<unsigned>(slot)));
    const std::string name = FieldText(record.name);
    if (name.empty()) {
        // The flag lets RelayCellColours grey this text without comparing strings.
        flags |= kRelayRowNoName;
        row.cells << QStringLiteral("<не установлено>");
    } else {
        row.cells << QString::fromStdString(name);
    }
    uint8_t status = 0;
    // The state is read only over a live link. Otherwise an empty cell is still added, so the row
    // keeps its three columns.
    if (link && controller.GetRelayState(slot, status)) {
        row.cells << RelayState(status, flags);
    } else {
        row.cells << QString();
    }
    // Joined last, because RelayState may have added flags. The slot must fit the low byte that
    // the list masks out again, so it may not exceed 255.
    row.itemData = flags | static_cast<uint32_t>(slot);
    return row;
}

std::vector<ReportColumn> RelayColumns() {
    return {{QStringLiteral("ID"), 40},
            {QStringLiteral("Название"), 240, true},
            {QStringLiteral("Состояние"), kRelayStateColumnMinimum}};
}

ReportCellColours RelayCellColours(uint32_t f, int column) {
    ReportCellColours colours;
    // Backgrounds appear only with a link and a running measurement, and a fault's red wins over
    // the "on" colour.
    if (!(f & (kRelayRowNoLink | kRelayRowNotRunning))) {
        if (f & kRelayRowFault) {
            colours.background = QColor(255, 0, 0);
        } else if (f & kRelayRowOn) {
            colours.background = kOnBackground;
        }
    }
    // The first match wins. A lost link greys the whole row; a fault during measurement turns all
    // its text white, even a missing name; after that only the name or state cell concerned is
    // greyed. With a fault but no measurement there is no red, and the state cell is grey.
    if (f & kRelayRowNoLink) {
        colours.text = kGrey;
    } else if ((f & kRelayRowFault) && !(f & kRelayRowNotRunning)) {
        colours.text = QColor(255, 255, 255);
    } else if ((column == 1 && (f & kRelayRowNoName)) ||
               (column == kRelayStateColumn && (f & (kRelayRowNotRunning | kRelayRowNoState)))) {
        colours.text = kGrey;
    }
    return colours;
}

std::string RelayExportHeader() {
    return "Адрес;Название;Состояние";
}

std::vector<ReportRow> BuildIntRelayRows(const ControllerSnapshot& controller) {
    std::vector<ReportRow> rows;
    uint32_t mask = 0;
    // No states means an empty list, not rows with unknown state.
    if (!controller.GetBuiltInRelayStates(mask)) {
        return rows;
    }
    bool link = false;
    const uint32_t linkFlags = LinkFlags(controller, link);
    const int count = controller.GetBuiltInRelayCount();
    // Numbering starts at 2, so relay 1 is never listed and a count below 2 gives no rows. Relay k
    // is bit k - 1: with mask 0x6 and a count of 4, relays 2 and 3 are on and 4 is off.
    for (int k = 2; k <= count; ++k) {
        ReportRow row;
        uint32_t flags = linkFlags;
        row.cells << QString::fromStdString(BuiltInRelayText(static_cast<unsigned>(k)));
        if (mask & (1u << (k - 1))) {
            flags |= kRelayRowOn;
            row.cells << QStringLiteral("включено");
        } else {
            row.cells << QStringLiteral("отключено");
        }
        // The stored number is the zero-based bit index, so relay 2 carries 1.
        row.itemData = flags | static_cast<uint32_t>(k - 1);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ReportColumn> IntRelayColumns() {
    // RelayCellColours does not fit these rows, as the state is column 1 here and not the name.
    return {{QStringLiteral("ID"), 40}, {QStringLiteral("Состояние"), 0}};
}

ReportCellColours IntRelayCellColours(uint32_t f, int column) {
    ReportCellColours colours;
    if ((f & kRelayRowOn) && !(f & (kRelayRowNoLink | kRelayRowNotRunning))) {
        colours.background = kOnBackground;
    }
    // A lost link greys both cells, while a stopped measurement greys only the state.
    if ((f & kRelayRowNoLink) || (column == 1 && (f & kRelayRowNotRunning))) {
        colours.text = kGrey;
    }
    return colours;
}

}  // namespace tavrin
