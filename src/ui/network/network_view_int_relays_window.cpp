/*
 * Shows a controller's built-in relays as a table built from engine snapshots. The panel listens
 * for two notifications, ignores those of other controllers and picks between a full rebuild and a
 * row-by-row update; the list makes its rows from a fresh snapshot in both cases. Panel and list
 * each hold the address, so the two have to change together.
 */
#include "ui/network/network_view_int_relays_window.h"

#include "engine/notification_ids.h"
#include "ui/monitor_context.h"
#include "ui/network/network_layout.h"
#include "ui/network/network_relay_rows.h"
#include "ui/platform/control_id.h"

namespace tavrin {

NetworkIntRelaysListWindow::NetworkIntRelaysListWindow(QWidget* parent, uint8_t address)
    : ReportListView(parent), address_(address) {
    SetControlId(this, kControlId);
    SetColumns(IntRelayColumns(), IntRelayColumns().front().width);
    // The low byte of itemData is masked off before the colours are chosen: 0x0302 is passed on as
    // 0x0300.
    SetColourRule([](const ReportRow& row, int column) {
        return IntRelayCellColours(row.itemData & ~0xFFu, column);
    });
}

void NetworkIntRelaysListWindow::Refill() {
    Rebuild(BuildIntRelayRows(AppEngine().Snapshot(address_)));
}

void NetworkIntRelaysListWindow::UpdateInPlace() {
    std::vector<ReportRow> rows = BuildIntRelayRows(AppEngine().Snapshot(address_));
    // Rows are matched by index, so updating in place needs equal counts: 3 rows shown and 4 built
    // lead to a rebuild.
    if (static_cast<int>(rows.size()) != Model().RowCount()) {
        // The relay count or the mask came or went: not a change of states.
        Refill();
        return;
    }
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        Model().Update(row, rows[static_cast<size_t>(row)]);
    }
}

void NetworkIntRelaysListWindow::showEvent(QShowEvent* event) {
    ReportListView::showEvent(event);
    FitColumns();
}

NetworkViewIntRelaysWindow::NetworkViewIntRelaysWindow(QWidget* parent, const QRect& rect,
                                                       uint8_t address)
    : NetworkTablePanel(parent, rect, address, QStringLiteral("Встроенные реле")) {
    list_ = new NetworkIntRelaysListWindow(this, address);
    PlaceChildren();
    list_->Refill();
    StartListening({NOTIFY_CONTROLLER_STATE, NOTIFY_CONTROLLER_DATA});
    show();
}

void NetworkViewIntRelaysWindow::SetController(uint8_t address) {
    // Both copies of the address change before the refill, which reads the snapshot of the list's
    // own address.
    SetAddress(address);
    list_->SetAddress(address);
    list_->Refill();
}

void NetworkViewIntRelaysWindow::OnPostedMessage(uint32_t id, uintptr_t, intptr_t lParam) {
    if (NotifiedAddress(lParam) != Address()) {
        return;
    }
    if (id == NOTIFY_CONTROLLER_STATE) {
        list_->Refill();
    } else if (id == NOTIFY_CONTROLLER_DATA) {
        list_->UpdateInPlace();
    }
}

void NetworkViewIntRelaysWindow::PlaceChildren() {
    // The list does not exist until the constructor body creates it; a placement before that does
    // nothing.
    if (list_ != nullptr) {
        list_->setGeometry(ComputeIntRelaysLayout(width(), height()).list);
    }
}

}  // namespace tavrin
