/*
 * Stacks a view's content under an optional row of controller tabs and keeps both fitted to the
 * widget. The constructor builds the tabs first, because the content's top edge depends on whether
 * they exist. After that a tab change arrives as a posted message, and the existing content is
 * switched to the address that the shared selected index then gives.
 */
#include "ui/frame/controller_view_shell.h"

#include <vector>

#include "ui/frame/controller_selector_window.h"
#include "ui/monitor_context.h"
#include "ui/window_messages.h"

namespace tavrin {

ControllerViewShell::ControllerViewShell(QWidget* parent, const ContentFactory& makeContent)
    : PostedMessageWindow<QWidget>(parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    // Takes the parent's size first, since the content's geometry below is worked out from width()
    // and height().
    resize(parent != nullptr ? parent->size() : QSize());
    std::vector<uint8_t> addresses;
    AppEngine().GetControllerAddresses(addresses);
    if (addresses.size() > 1) {
        selector_ = new ControllerSelectorWindow(this, Handle());
    }
    const uint8_t address = ControllerSelectorWindow::GetSelectedControllerAddress();
    if (address != 0 && makeContent) {
        content_ = makeContent(this, address);
        if (content_ != nullptr) {
            content_->setGeometry(0, SelectorHeight(), width(), height() - SelectorHeight());
        }
    }
}

ControllerViewShell::~ControllerViewShell() = default;

int ControllerViewShell::SelectorHeight() const {
    return selector_ != nullptr ? ControllerSelectorWindow::kHeight : 0;
}

void ControllerViewShell::OnPostedMessage(uint32_t id, uintptr_t, intptr_t) {
    if (id != MSG_CONTROLLER_SELECTED) {
        return;
    }
    // Read afresh here, not from the message, so messages still queued lead to the latest
    // selection too.
    const uint8_t address = ControllerSelectorWindow::GetSelectedControllerAddress();
    if (address != 0 && content_ != nullptr) {
        content_->SwitchController(address);
    }
}

void ControllerViewShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (selector_ != nullptr) {
        selector_->setGeometry(0, 0, width(), ControllerSelectorWindow::kHeight);
    }
    if (content_ != nullptr) {
        content_->setGeometry(0, SelectorHeight(), width(), height() - SelectorHeight());
    }
}

}  // namespace tavrin
