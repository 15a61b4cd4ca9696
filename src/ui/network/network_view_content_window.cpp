/*
 * Builds the four panels of a controller's network view and keeps them placed and pointed at the
 * same controller. ComputeNetworkContentLayout turns the window size into rectangles and an extra
 * width, both at construction and on each resize. A resize also marks the built-in relays panel
 * for one later repaint, which the timer performs.
 */
#include "ui/network/network_view_content_window.h"

#include <QTimerEvent>

#include "ui/network/network_table_panel.h"
#include "ui/network/network_view_controller_window.h"
#include "ui/network/network_view_int_relays_window.h"
#include "ui/network/network_view_relays_window.h"
#include "ui/network/network_view_sensors_window.h"

namespace tavrin {

NetworkViewContentWindow::NetworkViewContentWindow(QWidget* parent, uint8_t address, Clock& clock)
    : ControllerContentWindow(parent), address_(address) {
    SetNetworkViewLook(*this);
    // The layout below is computed from this window's own size, so the parent's size is taken
    // first.
    if (parent != nullptr) {
        resize(parent->size());
    }
    const NetworkContentLayout layout = ComputeNetworkContentLayout(width(), height());
    controller_ = new NetworkViewControllerWindow(this, layout.controller, address, clock);
    sensors_ = new NetworkViewSensorsWindow(this, layout.sensors, address);
    relays_ = new NetworkViewRelaysWindow(this, layout.relays, address);
    intRelays_ = new NetworkViewIntRelaysWindow(this, layout.intRelays, address);
    sensors_->SetExtraWidth(layout.extraWidth);
    relays_->SetExtraWidth(layout.extraWidth);
    timer_.start(kRepaintTimerMs, this);
}

NetworkViewContentWindow::~NetworkViewContentWindow() {
    timer_.stop();
}

void NetworkViewContentWindow::SetController(uint8_t address) {
    address_ = address;
    controller_->SetController(address);
    sensors_->SetController(address);
    relays_->SetController(address);
    intRelays_->SetController(address);
}

void NetworkViewContentWindow::resizeEvent(QResizeEvent* event) {
    ControllerContentWindow::resizeEvent(event);
    const NetworkContentLayout layout = ComputeNetworkContentLayout(width(), height());
    // The extra width is set before the geometry, so the two tables already have it when their
    // size changes.
    sensors_->SetExtraWidth(layout.extraWidth);
    relays_->SetExtraWidth(layout.extraWidth);
    controller_->setGeometry(layout.controller);
    sensors_->setGeometry(layout.sensors);
    relays_->setGeometry(layout.relays);
    intRelays_->setGeometry(layout.intRelays);
    // Several resizes between two ticks set the same flag and cost one extra repaint, made at the
    // next 500 ms tick.
    intRelaysRepaintPending_ = true;
}

void NetworkViewContentWindow::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) {
        ControllerContentWindow::timerEvent(event);
        return;
    }
    if (intRelaysRepaintPending_) {
        intRelaysRepaintPending_ = false;
        intRelays_->update();
    }
}

}  // namespace tavrin
