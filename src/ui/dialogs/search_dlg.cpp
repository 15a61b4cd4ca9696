/*
 * Shows a running controller search and closes when its end is reported. A notification with
 * wParam 0 carries a percentage in lParam, and ShowProgress then asks the engine for the current
 * address and the controllers found; a nonzero wParam means the end, with the outcome in lParam.
 * The window is registered in the constructor and unregistered in the destructor. The button,
 * Escape and the close button share OnAbort.
 */
#include "ui/dialogs/search_dlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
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
    // A search of a whole range takes minutes: say what it asks and what it has found.
    asking_ = new QLabel(AskingText(0), this);
    SetControlId(asking_, kAskingId);
    layout->addWidget(asking_);
    found_ = new QLabel(FoundText({}), this);
    found_->setWordWrap(true);
    SetControlId(found_, kFoundId);
    layout->addWidget(found_);
    abort_ = new QPushButton(QStringLiteral("Прервать"), this);
    // In a QDialog an auto-default button can be pressed by Enter, which here would break off the
    // search.
    abort_->setAutoDefault(false);
    SetControlId(abort_, 2);
    layout->addWidget(abort_, 0, Qt::AlignHCenter);
    setMinimumWidth(320);
    connect(abort_, &QPushButton::clicked, this, &SearchDlg::OnAbort);
    // Registration comes last, when the widgets that ShowProgress writes to exist.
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
        ShowProgress(static_cast<int>(lParam));
        return;
    }
    // The search thread has ended; stopping the Engine joins it and frees the line.
    engine_.Stop();
    done(lParam != 0 ? QDialog::Accepted : QDialog::Rejected);
}

QString SearchDlg::AskingText(int address) {
    if (address <= 0) {
        return QStringLiteral("Подготовка к опросу...");
    }
    return QStringLiteral("Опрашивается адрес %1 из %2")
        .arg(address)
        .arg(int(ControllersPollEngine::kLastSearchAddress));
}

// Addresses 3 and 17 give "Найдено контроллеров: 2 (адреса 3, 17)".
QString SearchDlg::FoundText(const std::vector<uint8_t>& found) {
    if (found.empty()) {
        return QStringLiteral("Контроллеры пока не найдены");
    }
    QStringList addresses;
    for (uint8_t address : found) {
        addresses << QString::number(address);
    }
    return QStringLiteral("Найдено контроллеров: %1 (адреса %2)")
        .arg(found.size())
        .arg(addresses.join(QStringLiteral(", ")));
}

void SearchDlg::ShowProgress(int percent) {
    progress_->setValue(percent);
    asking_->setText(AskingText(engine_.Poll().SearchAddress()));
    std::vector<uint8_t> found;
    engine_.Poll().GetFoundControllers(found);
    found_->setText(FoundText(found));
}

void SearchDlg::OnAbort() {
    // The disabled button also serves as the mark that an abort is under way; reject() tests it.
    abort_->setEnabled(false);
    if (engine_.Poll().IsSearching()) {
        engine_.Stop();  // the end notification then closes the dialog
    } else {
        // With no search running there is no end notification to wait for, so the dialog closes
        // itself.
        done(QDialog::Rejected);
    }
}

// The base reject() is not called, so a second Escape during an abort does nothing and the dialog
// stays until the end notification arrives.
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
