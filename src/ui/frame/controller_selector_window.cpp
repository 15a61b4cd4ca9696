#include "ui/frame/controller_selector_window.h"

#include <vector>

#include "ui/draw/ui_fonts.h"
#include "ui/monitor_context.h"
#include "ui/platform/registry_poster.h"
#include "ui/window_messages.h"

namespace tavrin {

int& SelectedControllerIndex() {
    static int index = 0;
    return index;
}

ControllerSelectorWindow::ControllerSelectorWindow(QWidget* parent, WindowHandle parentHandle)
    : QTabBar(parent), parentHandle_(parentHandle) {
    setFocusPolicy(Qt::NoFocus);
    setExpanding(false);
    // Tabs keep their fixed width: a long name is cut with "…" and shown whole as a tip.
    setElideMode(Qt::ElideRight);
    setFont(PixelFont(MenuFaceName(), 14));
    setGeometry(0, 0, parent->width(), kHeight);
    std::vector<uint8_t> addresses;
    AppEngine().GetControllerAddresses(addresses);
    for (uint8_t address : addresses) {
        const QString name = QString::fromStdString(AppEngine().GetControllerName(address));
        setTabToolTip(addTab(name), name);
    }
    if (SelectedControllerIndex() >= static_cast<int>(addresses.size())) {
        SelectedControllerIndex() = 0;
    }
    setCurrentIndex(SelectedControllerIndex());
    connect(this, &QTabBar::currentChanged, this, &ControllerSelectorWindow::OnCurrentChanged);
}

QSize ControllerSelectorWindow::tabSizeHint(int) const {
    return QSize(200, 24);
}

void ControllerSelectorWindow::OnCurrentChanged(int index) {
    if (index >= 0 && index != SelectedControllerIndex()) {
        SelectedControllerIndex() = index;
        PostWindowMessage(parentHandle_, MSG_CONTROLLER_SELECTED);
    }
}

uint8_t ControllerSelectorWindow::GetSelectedControllerAddress() {
    std::vector<uint8_t> addresses;
    AppEngine().GetControllerAddresses(addresses);
    const int index = SelectedControllerIndex();
    return index >= 0 && index < static_cast<int>(addresses.size()) ? addresses[index] : 0;
}

}  // namespace tavrin
