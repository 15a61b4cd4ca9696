#include "ui/dialogs/controller_dlg.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/notification_ids.h"
#include "ui/dialogs/password_dlg.h"
#include "ui/monitor_context.h"

namespace tavrin {

ControllerDlg::ControllerDlg(uint8_t address, std::vector<uint32_t> notifications, QWidget* parent)
    : PostedMessageWindow<QDialog>(parent),
      address_(address),
      notifications_(std::move(notifications)) {
    if (std::find(notifications_.begin(), notifications_.end(), NOTIFY_CONTROLLER_STATE) ==
        notifications_.end()) {
        notifications_.insert(notifications_.begin(), NOTIFY_CONTROLLER_STATE);
    }
}

ControllerDlg::~ControllerDlg() {
    if (registered_ && Context() != nullptr) {
        engine().Notifications().UnregisterWindow(Handle());
    }
}

Engine& ControllerDlg::engine() const {
    return AppEngine();
}

bool ControllerDlg::Initialise() {
    if (initialised_) {
        return !closed_;
    }
    initialised_ = true;
    if (!CanOpen()) {
        done(Rejected);
        return false;
    }
    for (uint32_t id : notifications_) {
        engine().Notifications().RegisterWindow(Handle(), id);
    }
    registered_ = true;
    if (!engine().Snapshot(address_).IsControllerReady()) {
        done(Rejected);
        return false;
    }
    return true;
}

int ControllerDlg::exec() {
    if (!Initialise()) {
        return result();
    }
    return QDialog::exec();
}

void ControllerDlg::open() {
    if (Initialise()) {
        QDialog::open();
    }
}

void ControllerDlg::done(int result) {
    closed_ = true;
    QDialog::done(result);
}

void ControllerDlg::OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) {
    if (closed_ || NotifiedAddress(lParam) != address_) {
        return;
    }
    if (id == NOTIFY_CONTROLLER_STATE) {
        if (wParam == 0) {
            done(Rejected);
        }
        return;
    }
    OnControllerNotification(id, wParam);
}

bool ControllerDlg::AskPasswordIfRequired() {
    if (!engine().Snapshot(address_).passwordRequired) {
        return true;
    }
    PasswordDlg ask(address_, this);
    return ask.exec() == Accepted && !IsClosed();
}

bool ControllerDlg::ObtainPassword(PasswordBytes& password) {
    return AskPasswordIfRequired() && engine().GetPassword(address_, password);
}

}  // namespace tavrin
