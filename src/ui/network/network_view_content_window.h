/*
 * Holds one address for four child panels and hands a change of controller on to each of them.
 * SwitchController, the override of the base class, does the same as SetController. Resizing
 * places the panels, and a timer repaints the built-in relays panel afterwards.
 */
#pragma once

#include <QBasicTimer>

#include "platform/clock.h"
#include "ui/report/controller_content_window.h"
#include "ui/network/network_layout.h"

namespace tavrin {

class NetworkViewControllerWindow;
class NetworkViewSensorsWindow;
class NetworkViewRelaysWindow;
class NetworkViewIntRelaysWindow;

// The network view of one controller: the controller panel above the sensors table, the
// network relays and the built-in relays side by side below.
class NetworkViewContentWindow : public ControllerContentWindow {
    Q_OBJECT

public:
    static constexpr int kRepaintTimerMs = 500;

    NetworkViewContentWindow(QWidget* parent, uint8_t address,
                             Clock& clock = SystemClock::Instance());
    ~NetworkViewContentWindow() override;

    void SwitchController(uint8_t address) override { SetController(address); }
    void SetController(uint8_t address);
    uint8_t Address() const { return address_; }

    NetworkViewControllerWindow* ControllerPanel() const { return controller_; }
    NetworkViewSensorsWindow* SensorsPanel() const { return sensors_; }
    NetworkViewRelaysWindow* RelaysPanel() const { return relays_; }
    NetworkViewIntRelaysWindow* IntRelaysPanel() const { return intRelays_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    uint8_t address_;
    // Set by resizeEvent and cleared by the next timer tick, which repaints intRelays_.
    bool intRelaysRepaintPending_ = false;
    // The panels are created in the constructor with this window as parent, so Qt deletes them
    // with it; do not delete them here.
    NetworkViewControllerWindow* controller_ = nullptr;
    NetworkViewSensorsWindow* sensors_ = nullptr;
    NetworkViewRelaysWindow* relays_ = nullptr;
    NetworkViewIntRelaysWindow* intRelays_ = nullptr;
    QBasicTimer timer_;
};

}  // namespace tavrin
