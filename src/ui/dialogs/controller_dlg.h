#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

#include "controller/password_bytes.h"
#include "ui/platform/posted_message_window.h"

namespace tavrin {

class Engine;

// A modal dialog about one controller: it registers with the Engine for the notifications
// it needs, closes with Cancel when the controller is not ready when it opens or its link is
// lost while it is open, hands every other notification for its controller to the derived
// dialog (those for other controllers never reach it) and unregisters when destroyed.
class ControllerDlg : public PostedMessageWindow<QDialog> {
    Q_OBJECT

public:
    ~ControllerDlg() override;

    uint8_t Address() const { return address_; }

    // Opening: CanOpen, registration, the readiness check; done once. False when the dialog
    // closed with Cancel instead of opening. exec() and open() call it first; a caller that
    // shows the dialog itself (tests) calls it before show().
    bool Initialise();
    // True once the dialog has been closed (by the operator, an outcome or a lost link).
    bool IsClosed() const { return closed_; }

    int exec() override;
    void open() override;
    void done(int result) override;

protected:
    // link state (NOTIFY_CONTROLLER_STATE) is always among the notifications.
    ControllerDlg(uint8_t address, std::vector<uint32_t> notifications, QWidget* parent);

    Engine& engine() const;

    // Asks for the controller's access password ("Требуется ввод пароля") when the Engine
    // holds none in force; false when the operator declined or the dialog closed meanwhile.
    bool AskPasswordIfRequired();
    // The password to send with a request, asked for first when needed.
    bool ObtainPassword(PasswordBytes& password);

    // Before registering: false closes the dialog with Cancel (after a message of its own).
    virtual bool CanOpen() { return true; }
    // A notification for this controller other than "link lost".
    virtual void OnControllerNotification(uint32_t id, uintptr_t wParam) {
        (void)id;
        (void)wParam;
    }

private:
    void OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) final;

    uint8_t address_;
    std::vector<uint32_t> notifications_;
    bool initialised_ = false;
    bool registered_ = false;
    bool closed_ = false;
};

}  // namespace tavrin
