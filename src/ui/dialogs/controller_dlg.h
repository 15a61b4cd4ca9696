#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

#include "controller/password_bytes.h"
#include "ui/platform/posted_message_window.h"

class QLabel;

namespace tavrin {

class Engine;

// A modal dialog about one controller: it registers with the Engine for the notifications
// it needs, closes with Cancel when the controller is not ready when it opens, hands every
// other notification for its controller to the derived dialog (those for other controllers
// never reach it) and unregisters when destroyed.
//
// A link lost while it is open leaves it open with what the operator typed: the line "Нет
// связи с контроллером" shows above its buttons and OK is disabled until the controller is
// ready again. Only a controller the station no longer polls closes it, with a message that
// says so.
class ControllerDlg : public PostedMessageWindow<QDialog> {
    Q_OBJECT

public:
    // Control id of the "Нет связи с контроллером" line.
    static constexpr int kNoLinkLine = 1990;

    ~ControllerDlg() override;

    uint8_t Address() const { return address_; }

    // Opening: CanOpen, registration, the readiness check; done once. False when the dialog
    // closed with Cancel instead of opening. exec() and open() call it first; a caller that
    // shows the dialog itself (tests) calls it before show().
    bool Initialise();
    // True once the dialog has been closed (by the operator or an outcome).
    bool IsClosed() const { return closed_; }
    // False from a lost link until the controller is ready again.
    bool IsLinkUp() const { return linkUp_; }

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
    // A notification for this controller other than its link state.
    virtual void OnControllerNotification(uint32_t id, uintptr_t wParam) {
        (void)id;
        (void)wParam;
    }

    // Whether OK may be pressed as far as the dialog itself is concerned; the base adds the
    // link. A dialog calls UpdateOkButton whenever its answer may have changed.
    virtual bool OkAllowed() const { return true; }
    void UpdateOkButton();
    // The link went (false) or the controller is ready again (true) while the dialog is open;
    // called after the line and OK were set.
    virtual void OnLinkChanged(bool up) { (void)up; }
    // False for a dialog that only tells of something that happened (a refused password):
    // it has nothing to send, and the link means nothing to it.
    virtual bool FollowsLink() const { return true; }

private:
    void OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) final;
    void SetLinkUp(bool up);
    void ShowNoLinkLine(bool show);

    uint8_t address_;
    std::vector<uint32_t> notifications_;
    bool initialised_ = false;
    bool registered_ = false;
    bool closed_ = false;
    bool linkUp_ = true;
    QLabel* noLinkLine_ = nullptr;  // made when the link first drops
};

}  // namespace tavrin
