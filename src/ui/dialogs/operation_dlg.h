#pragma once

#include <QString>
#include <functional>

#include "controller/controller_modbus_master.h"
#include "ui/dialogs/controller_dlg.h"
#include "ui/station_log.h"

class QBoxLayout;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavrin {

// The dialog of one controller operation. It does what every such dialog does the same way:
// on OK it validates, asks for the password when the Engine needs one, sends the request,
// and while the controller works it holds OK and Cancel; the outcome brings the success text
// and closes, or the failure text and stays open; a refused password brings
// InvalidPasswordDlg and the operator may try again. A lost link leaves it open with its
// inputs (ControllerDlg); an operation it was waiting for dies with the link, without an
// outcome, so it stops waiting and says that the result is not known.
//
// A derived dialog states only its texts, inputs, validation and request:
//   bool ResetRelaysDlg::SendRequest(const PasswordBytes& password) {
//       return engine().Poll().RequestResetRelays(Address(), password);
//   }
//   QString ResetRelaysDlg::FailureText() const { return "Сброс реле не удался."; }
// Long operations pass WithProgress to receive progress (NOTIFY_OPERATION_PROGRESS) and cancel
// notifications (NOTIFY_OPERATION_CANCELLED) and override IsCancellable/RequestCancel, so
// that Cancel stays usable while the controller works.
class OperationDlg : public ControllerDlg {
    Q_OBJECT

public:
    enum Feature { Plain = 0, WithProgress = 1 };

    // True from an accepted request until its outcome.
    bool IsWaiting() const { return waiting_; }

    // OK: the whole operation step. Does nothing while waiting.
    void accept() override;
    // Closing while the controller still works (the station closes) journals the operation
    // as ended without its outcome.
    void done(int result) override;
    // Cancel, Escape and the window's close button: closes, except while waiting, when a
    // cancellable operation is asked to stop and any other keeps the dialog open.
    void reject() override;

protected:
    OperationDlg(uint8_t address, const QString& caption, QWidget* parent = nullptr,
                 Feature features = Plain);

    // --- What each dialog states ---

    // OK pressed: reads and checks the inputs; false (after any message of its own) ends the
    // step with the dialog unchanged.
    virtual bool ReadInputs() { return true; }
    // Sends the operation's request; true when the Engine accepted it.
    virtual bool SendRequest(const PasswordBytes& password) = 0;
    // The operation in words for the station journal, with its parameters and never a
    // password; by default the dialog's caption.
    virtual QString OperationWords() const;
    // Shown with "Выполнено" before the dialog closes; empty: none.
    virtual QString SuccessText() const { return {}; }
    // Shown with "Ошибка!" when the controller reports failure.
    virtual QString FailureText() const = 0;

    // Inputs of the dialog other than OK and Cancel, held while waiting.
    virtual void SetInputsEnabled(bool enabled) { (void)enabled; }

    // Long operations.
    virtual bool IsCancellable() const { return false; }
    // Cancel while waiting on a cancellable operation: true when the Engine will stop it (a
    // cancel notification and a failure outcome follow); false closes the dialog, the
    // operation having ended already.
    virtual bool RequestCancel() { return false; }
    virtual void OnOperationProgress(int percent) { (void)percent; }
    virtual void OnOperationCancelled() {}

    // The outcome; by default the texts above and, on success, closing with OK.
    virtual void OnOperationDone(bool success);

    // --- Layout helpers: the body sits above the OK / "Отмена" row ---
    QVBoxLayout* Body() const { return body_; }
    // The question icon beside a text line, added to the body; returns the text.
    QLabel* AddQuestion(const QString& text);
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    // Leaves the waiting state (OK and Cancel usable again).
    void StopWaiting() { SetWaiting(false); }
    // The next request of an operation made of several (an OnOperationDone override chains
    // them), sent with the password held for the controller; true when the Engine accepted
    // it and the dialog waits again.
    bool SendFollowUp(const std::function<bool(const PasswordBytes&)>& request);

    bool OkAllowed() const override { return !waiting_; }
    void OnLinkChanged(bool up) override;

private:
    void OnControllerNotification(uint32_t id, uintptr_t wParam) final;
    void SetWaiting(bool waiting);
    void OnInvalidPassword();
    // The started operation's outcome into the station journal, once.
    void JournalOutcome(const char* outcome, int64_t time = 0);

    QVBoxLayout* body_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool waiting_ = false;
    bool cancelRequested_ = false;
    bool cancelled_ = false;    // the controller confirmed a cancel of this operation
    StartedOperation started_;  // the operation in progress, as journaled
};

}  // namespace tavrin
