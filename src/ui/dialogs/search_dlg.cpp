#include "ui/dialogs/search_dlg.h"

#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "engine/notification_ids.h"
#include "ui/platform/control_id.h"

namespace tavrin {

SearchDlg::SearchDlg(Engine& engine, QWidget* parent)
    : PostedMessageWindow<QDialog>(parent), engine_(engine) {
    setWindowTitle(QStringLiteral("Поиск..."));
    auto* layout = new QVBoxLayout(this);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    SetControlId(progress_, 1025);
    layout->addWidget(progress_);
    abort_ = new QPushButton(QStringLiteral("Прервать"), this);
    abort_->setAutoDefault(false);
    SetControlId(abort_, 2);
    layout->addWidget(abort_, 0, Qt::AlignHCenter);
    setMinimumWidth(320);
    connect(abort_, &QPushButton::clicked, this, &SearchDlg::OnAbort);
    engine_.Notifications().RegisterWindow(Handle(), NOTIFY_CONTROLLER_SEARCH);
}

SearchDlg::~SearchDlg() {
    engine_.Notifications().UnregisterWindow(Handle());
}

void SearchDlg::OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) {
    if (id != NOTIFY_CONTROLLER_SEARCH) {
        return;
    }
    if (wParam == 0) {
        progress_->setValue(static_cast<int>(lParam));
        return;
    }
    // The search thread has ended; stopping the Engine joins it and frees the line.
    engine_.Stop();
    done(lParam != 0 ? QDialog::Accepted : QDialog::Rejected);
}

void SearchDlg::OnAbort() {
    abort_->setEnabled(false);
    if (engine_.Poll().IsSearching()) {
        engine_.Stop();  // the end notification then closes the dialog
    } else {
        done(QDialog::Rejected);
    }
}

void SearchDlg::reject() {
    if (abort_->isEnabled()) {
        OnAbort();
    }
}

void SearchDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();  // Enter neither confirms nor breaks off a search
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace tavrin
