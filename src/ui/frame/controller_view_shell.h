#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

#include "ui/platform/posted_message_window.h"
#include "ui/report/controller_content_window.h"

namespace tavrin {

class ControllerSelectorWindow;

// The shell every view of the frame shares: the controller tabs on top (two or more
// controllers), the view's content below for the selected controller.
class ControllerViewShell : public PostedMessageWindow<QWidget> {
    Q_OBJECT
public:
    ControllerViewShell(QWidget* parent, const ContentFactory& makeContent);
    ~ControllerViewShell() override;

    ControllerSelectorWindow* Selector() const { return selector_; }
    ControllerContentWindow* Content() const { return content_; }

protected:
    void OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int SelectorHeight() const;

    ControllerSelectorWindow* selector_ = nullptr;
    ControllerContentWindow* content_ = nullptr;
};

}  // namespace tavrin
