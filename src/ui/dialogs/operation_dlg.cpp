#include "ui/dialogs/operation_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "engine/notification_ids.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/invalid_password_dlg.h"
#include "ui/platform/control_id.h"
#include "ui/platform/user_prompts.h"
#include "ui/station_log.h"

namespace tavrin {
namespace {

std::vector<uint32_t> NotificationsFor(OperationDlg::Feature features) {
    std::vector<uint32_t> ids = {NOTIFY_CONTROLLER_STATE, NOTIFY_INVALID_PASSWORD,
                                 NOTIFY_OPERATION_DONE};
    if (features & OperationDlg::WithProgress) {
        ids.push_back(NOTIFY_OPERATION_PROGRESS);
        ids.push_back(NOTIFY_OPERATION_CANCELLED);
    }
    return ids;
}

}  // namespace

OperationDlg::OperationDlg(uint8_t address, const QString& caption, QWidget* parent,
                           Feature features)
    : ControllerDlg(address, NotificationsFor(features), parent) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    body_ = new QVBoxLayout;
    layout->addLayout(body_);
    QDialogButtonBox* buttons = MakeOkCancelButtons(this);
    ok_ = FindControl<QPushButton>(buttons, 1);
    cancel_ = FindControl<QPushButton>(buttons, 2);
    layout->addWidget(buttons);
}

QLabel* OperationDlg::AddQuestion(const QString& text) {
    auto* row = new QHBoxLayout;
    row->addWidget(MakeQuestionIcon(this), 0, Qt::AlignTop);
    QLabel* label = MakeLine(text, this);
    row->addWidget(label, 1, Qt::AlignVCenter);
    body_->addLayout(row);
    return label;
}

void OperationDlg::accept() {
    if (waiting_ || IsClosed() || !IsLinkUp()) {
        return;
    }
    if (!ReadInputs()) {
        return;
    }
    PasswordBytes password{};
    if (!ObtainPassword(password)) {
        return;
    }
    const bool accepted = SendRequest(password);
    password.fill(0);  // the Engine keeps its own copy
    if (accepted) {
        cancelled_ = false;
        started_ = LogOperationStarted(Address(), OperationWords().toStdString());
        SetWaiting(true);
    }
}

QString OperationDlg::OperationWords() const {
    return windowTitle();
}

void OperationDlg::JournalOutcome(const char* outcome, int64_t time) {
    LogOperationEnded(started_, outcome, time);
}

void OperationDlg::done(int result) {
    // Ended while the controller still works: the station is closing, or polls that
    // controller no more.
    if (waiting_) {
        JournalOutcome(engine().Snapshot(Address()).IsControllerReady() ? kOutcomeUnknown
                                                                        : kOutcomeLinkLost);
    }
    ControllerDlg::done(result);
}

void OperationDlg::reject() {
    if (!waiting_) {
        done(Rejected);
        return;
    }
    if (!IsCancellable() || cancelRequested_) {
        return;
    }
    if (RequestCancel()) {
        cancelRequested_ = true;
        cancel_->setEnabled(false);
    } else {
        done(Rejected);
    }
}

bool OperationDlg::SendFollowUp(const std::function<bool(const PasswordBytes&)>& request) {
    PasswordBytes password{};
    const bool accepted =
        !IsClosed() && engine().GetPassword(Address(), password) && request(password);
    password.fill(0);
    if (accepted) {
        SetWaiting(true);
    }
    return accepted;
}

void OperationDlg::SetWaiting(bool waiting) {
    waiting_ = waiting;
    cancelRequested_ = false;
    UpdateOkButton();
    cancel_->setEnabled(!waiting || IsCancellable());
    SetInputsEnabled(!waiting);
}

void OperationDlg::OnLinkChanged(bool up) {
    if (up || !waiting_) {
        return;
    }
    // The Engine drops an operation with the link and reports nothing more of it: waiting on
    // would hold the dialog for ever. The controller may or may not have done it.
    JournalOutcome(kOutcomeLinkLost);
    SetWaiting(false);
    ShowError(this, QStringLiteral("Связь с контроллером потеряна до завершения операции. "
                                   "Неизвестно, выполнена ли она."));
}

void OperationDlg::OnControllerNotification(uint32_t id, uintptr_t wParam) {
    // Outcomes of operations this dialog did not start (none is pending from it) are not its
    // own to report.
    if (!waiting_) {
        return;
    }
    switch (id) {
        case NOTIFY_OPERATION_DONE: {
            const bool cancelled = cancelled_ || cancelRequested_;
            const int64_t at = StationLogTime();
            SetWaiting(false);
            OnOperationDone(wParam != 0);  // may show a message, or send the next step
            if (!waiting_) {
                JournalOutcome(
                    wParam != 0 ? kOutcomeDone : (cancelled ? kOutcomeCancelled : kOutcomeFailed),
                    at);
            }
            break;
        }
        case NOTIFY_INVALID_PASSWORD:
            JournalOutcome(kOutcomeWrongPassword);
            OnInvalidPassword();
            break;
        case NOTIFY_OPERATION_PROGRESS:
            OnOperationProgress(static_cast<int>(wParam));
            break;
        case NOTIFY_OPERATION_CANCELLED:
            cancelled_ = true;
            OnOperationCancelled();
            break;
        default:
            break;
    }
}

void OperationDlg::OnOperationDone(bool success) {
    if (success) {
        if (const QString text = SuccessText(); !text.isEmpty()) {
            ShowSuccess(this, text);
        }
        if (!IsClosed()) {
            done(Accepted);
        }
    } else {
        ShowError(this, FailureText());
    }
}

void OperationDlg::OnInvalidPassword() {
    // The operation was dropped: no outcome follows. The Engine has let the password go,
    // so the next OK asks for it again.
    InvalidPasswordDlg refused(Address(), this);
    refused.exec();
    if (!IsClosed()) {
        SetWaiting(false);
    }
}

}  // namespace tavrin
