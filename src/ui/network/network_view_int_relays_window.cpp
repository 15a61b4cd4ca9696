#include "ui/network/network_view_int_relays_window.h"

#include <QPainter>
#include <QTimerEvent>

#include "engine/notification_ids.h"
#include "ui/draw/ui_fonts.h"
#include "ui/monitor_context.h"
#include "ui/network/network_layout.h"
#include "ui/network/network_relay_rows.h"
#include "ui/platform/control_id.h"

namespace tavrin {

NetworkIntRelaysListWindow::NetworkIntRelaysListWindow(QWidget* parent, uint8_t address)
    : ReportListView(parent), address_(address) {
    SetControlId(this, kControlId);
    SetColumns(IntRelayColumns(), IntRelayColumns().front().width);
    SetColourRule([](const ReportRow& row, int column) {
        return IntRelayCellColours(row.itemData & ~0xFFu, column);
    });
}

void NetworkIntRelaysListWindow::Refill() {
    Rebuild(BuildIntRelayRows(AppEngine(), address_));
}

void NetworkIntRelaysListWindow::UpdateInPlace() {
    std::vector<ReportRow> rows = BuildIntRelayRows(AppEngine(), address_);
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
    : PostedMessageWindow<QWidget>(parent), address_(address) {
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setCursor(Qt::ArrowCursor);
    faceName_ = GeneralFaceName();
    setGeometry(rect);
    list_ = new NetworkIntRelaysListWindow(this, address);
    list_->setGeometry(ComputeIntRelaysLayout(width(), height()).list);
    list_->Refill();
    AppEngine().RegisterWindow(Handle(), NOTIFY_CONTROLLER_STATE);
    AppEngine().RegisterWindow(Handle(), NOTIFY_CONTROLLER_DATA);
    timer_.start(kTimerMs, this);
    show();
}

NetworkViewIntRelaysWindow::~NetworkViewIntRelaysWindow() {
    timer_.stop();
    if (Context() != nullptr) {
        AppEngine().UnregisterWindow(Handle());
    }
}

void NetworkViewIntRelaysWindow::SetController(uint8_t address) {
    address_ = address;
    list_->SetAddress(address);
    list_->Refill();
}

void NetworkViewIntRelaysWindow::OnPostedMessage(uint32_t id, uintptr_t, intptr_t lParam) {
    if (NotifiedAddress(lParam) != address_) {
        return;
    }
    if (id == NOTIFY_CONTROLLER_STATE) {
        list_->Refill();
    } else if (id == NOTIFY_CONTROLLER_DATA) {
        list_->UpdateInPlace();
    }
}

void NetworkViewIntRelaysWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    TextStyle style;
    style.color = Qt::black;
    style.faceName = faceName_;
    titleDraw_.Draw(painter, ComputeIntRelaysLayout(width(), height()).title,
                    QStringLiteral("Встроенные реле"), style);
}

void NetworkViewIntRelaysWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    titleDraw_.ResetFont();
    list_->setGeometry(ComputeIntRelaysLayout(width(), height()).list);
}

void NetworkViewIntRelaysWindow::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    list_->FitIfResized();
}

}  // namespace tavrin
