/*
 * Keeps a dialog tied to one controller from opening to destruction. Initialise must run before
 * the dialog is shown; it asks CanOpen, registers for the notifications and then checks readiness.
 * After that, OnPostedMessage drops what concerns other controllers, sends link state to SetLinkUp
 * and passes the rest to the derived dialog. Closing goes through done(), whose closed_ flag stops
 * further messages from being handled.
 */
#include "ui/dialogs/controller_dlg.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QLabel>
#include <algorithm>

#include "engine/engine.h"
#include "engine/notification_ids.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/password_dlg.h"
#include "ui/monitor_context.h"
#include "ui/platform/control_id.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {
namespace {

// The dialog's own button with the id; those of a dialog opened over it are not its own.
QAbstractButton* OwnButton(QDialog& dialog, int id) {
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (ControlId(button) == id && button->window() == &dialog) {
            return button;
        }
    }
    return nullptr;
}

// Whether a layout item holds the dialog's OK or Cancel.
bool HoldsButtons(QLayoutItem* item) {
    // A widget is judged by its own id or type, while a nested layout is searched to any depth, so
    // a row of buttons counts when just one of its items matches. A spacer is neither and gives
    // false.
    if (QWidget* widget = item->widget()) {
        const int id = ControlId(widget);
        return id == 1 || id == 2 || qobject_cast<QDialogButtonBox*>(widget) != nullptr;
    }
    if (QLayout* layout = item->layout()) {
        for (int i = 0; i < layout->count(); ++i) {
            if (HoldsButtons(layout->itemAt(i))) {
                return true;
            }
        }
    }
    return false;
}

// Above the row of buttons when the dialog's layout has one, else last.
void AddAboveButtons(QDialog& dialog, QWidget* line) {
    QLayout* layout = dialog.layout();
    auto* box = qobject_cast<QBoxLayout*>(layout);
    if (box == nullptr) {
        if (layout != nullptr) {
            layout->addWidget(line);
        }
        return;
    }
    // Starts as "append". With a grid, a note and a button row, count is 3 and the loop lowers
    // this to 2, so the line takes index 2 and the buttons move to 3.
    int at = box->count();
    for (int i = 0; i < box->count(); ++i) {
        if (HoldsButtons(box->itemAt(i))) {
            at = i;
            break;
        }
    }
    box->insertWidget(at, line);
}

}  // namespace

ControllerDlg::ControllerDlg(uint8_t address, std::vector<uint32_t> notifications, QWidget* parent)
    : PostedMessageWindow<QDialog>(parent),
      address_(address),
      notifications_(std::move(notifications)) {
    // Link state is added only when the derived dialog did not list it, so it is not registered
    // twice.
    if (std::find(notifications_.begin(), notifications_.end(), NOTIFY_CONTROLLER_STATE) ==
        notifications_.end()) {
        notifications_.insert(notifications_.begin(), NOTIFY_CONTROLLER_STATE);
    }
}

ControllerDlg::~ControllerDlg() {
    // registered_ stays false when CanOpen refused or Initialise was never called, and then there
    // is nothing to undo. Without a Context() the engine is not asked for.
    if (registered_ && Context() != nullptr) {
        engine().Notifications().UnregisterWindow(Handle());
    }
}

Engine& ControllerDlg::engine() const {
    return AppEngine();
}

bool ControllerDlg::Initialise() {
    // A later call repeats nothing and only reports whether the dialog is still open, so exec()
    // may follow a caller's own Initialise().
    if (initialised_) {
        return !closed_;
    }
    initialised_ = true;
    if (!CanOpen()) {
        done(Rejected);
        return false;
    }
    // Registering comes before the readiness check, so a change between the two is still notified.
    // In the opposite order it would be missed and the dialog would show a stale link.
    for (uint32_t id : notifications_) {
        engine().Notifications().RegisterWindow(Handle(), id);
    }
    // Set before the check below, so that a dialog rejected as not ready is still unregistered by
    // the destructor.
    registered_ = true;
    if (!engine().Snapshot(address_).IsControllerReady()) {
        done(Rejected);
        return false;
    }
    linkUp_ = true;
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
    // Set before the base call because QDialog::done emits signals, and their handlers should
    // already see the dialog as closed.
    closed_ = true;
    QDialog::done(result);
}

void ControllerDlg::OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) {
    if (closed_ || NotifiedAddress(lParam) != address_) {
        return;
    }
    if (id == NOTIFY_CONTROLLER_STATE) {
        SetLinkUp(wParam != 0);
        return;
    }
    OnControllerNotification(id, wParam);
}

void ControllerDlg::SetLinkUp(bool up) {
    // A repeated state stops here, so the line, the OK button and OnLinkChanged react once per
    // change of the link.
    if (!FollowsLink() || up == linkUp_) {
        return;
    }
    // Recorded before the message below, so a second "down" arriving while that message is open is
    // ignored.
    linkUp_ = up;
    if (!up && !engine().Snapshot(address_).listed) {
        // Nothing this dialog could send will ever reach that controller again.
        ShowError(this, QStringLiteral("Контроллер %1 больше не входит в настройки соединения. "
                                       "Окно закрывается.")
                            .arg(address_));
        // The dialog may have been closed while the message was showing; done() must not run a
        // second time.
        if (!closed_) {
            done(Rejected);
        }
        return;
    }
    ShowNoLinkLine(!up);
    UpdateOkButton();
    OnLinkChanged(up);
}

void ControllerDlg::ShowNoLinkLine(bool show) {
    if (noLinkLine_ == nullptr) {
        if (!show) {
            return;
        }
        noLinkLine_ = MakeLine(QStringLiteral("Нет связи с контроллером"), this);
        SetControlId(noLinkLine_, kNoLinkLine);
        QPalette palette = noLinkLine_->palette();
        palette.setColor(QPalette::WindowText, QColor(176, 0, 0));
        noLinkLine_->setPalette(palette);
        AddAboveButtons(*this, noLinkLine_);
    }
    noLinkLine_->setVisible(show);
}

void ControllerDlg::UpdateOkButton() {
    if (QAbstractButton* ok = OwnButton(*this, 1)) {
        // A dialog that does not follow the link depends on OkAllowed() alone; any other needs
        // both. With the link down and OkAllowed() true, OK stays disabled.
        ok->setEnabled((linkUp_ || !FollowsLink()) && OkAllowed());
    }
}

bool ControllerDlg::AskPasswordIfRequired() {
    if (!engine().Snapshot(address_).passwordRequired) {
        return true;
    }
    PasswordDlg ask(address_, this);
    // An accepted password is not enough if this dialog was closed while the question was open,
    // since the request would then come from a closed dialog.
    return ask.exec() == Accepted && !IsClosed();
}

bool ControllerDlg::ObtainPassword(PasswordBytes& password) {
    // GetPassword is reached only when no question was needed or it was answered, so false covers
    // both a refusal and an engine that gave no password.
    return AskPasswordIfRequired() && engine().GetPassword(address_, password);
}

}  // namespace tavrin
