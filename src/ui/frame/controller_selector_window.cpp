/*
 * Shows one tab per controller and keeps the chosen index in a static that outlives the window and
 * is also read by GetSelectedControllerAddress. The addresses are read once at construction, and
 * from then on tab i, addresses_[i], names_[i] and stopped_[i] belong together. A tab change
 * stores the index and posts a message to the parent handle. A one-second timer compares each
 * controller's snapshot with the mark last shown and relabels the tabs that differ.
 */
#include "ui/frame/controller_selector_window.h"

#include <QColor>
#include <QTimer>
#include <algorithm>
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
    AppEngine().GetControllerAddresses(addresses_);
    for (uint8_t address : addresses_) {
        const QString name = QString::fromStdString(AppEngine().GetControllerName(address));
        names_.push_back(name);
        setTabToolTip(addTab(name), name);
    }
    // Sized before RefreshMeasurementMarks, which indexes it; false matches the plain names just
    // added.
    stopped_.assign(addresses_.size(), false);
    // The kept index may stem from a longer list: with 3 controllers an index of 3 goes back to 0.
    if (SelectedControllerIndex() >= static_cast<int>(addresses_.size())) {
        SelectedControllerIndex() = 0;
    }
    setCurrentIndex(SelectedControllerIndex());
    // Connected only now because the first addTab makes tab 0 current and emits currentChanged,
    // which would overwrite the kept index with 0.
    connect(this, &QTabBar::currentChanged, this, &ControllerSelectorWindow::OnCurrentChanged);
    RefreshMeasurementMarks();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &ControllerSelectorWindow::RefreshMeasurementMarks);
    timer->start(1000);
}

QSize ControllerSelectorWindow::tabSizeHint(int index) const {
    constexpr int kWidth = 200;
    // The bounds check covers size requests made while the constructor is still adding tabs and
    // stopped_ is empty.
    if (index < 0 || index >= static_cast<int>(stopped_.size()) || !stopped_[index]) {
        return QSize(kWidth, 24);
    }
    // A marked tab grows to show its mark whole.
    const int needed = fontMetrics().horizontalAdvance(tabText(index)) + 2 * fontMetrics().height();
    return QSize(std::max(kWidth, needed), 24);
}

void ControllerSelectorWindow::RefreshMeasurementMarks() {
    for (size_t i = 0; i < addresses_.size(); ++i) {
        const ControllerSnapshot controller = AppEngine().Snapshot(addresses_[i]);
        // A controller that is not ready carries no mark, and loses one it had.
        const bool stopped = controller.IsControllerReady() && !controller.IsMeasurementRunning();
        if (stopped == stopped_[i]) {
            continue;
        }
        // Set before setTabText, which lays the tabs out again and so calls tabSizeHint, a reader
        // of this flag.
        stopped_[i] = stopped;
        const int tab = static_cast<int>(i);
        const QString text =
            stopped ? names_[i] + QStringLiteral(": ") + QString::fromUtf8(kMeasurementStoppedMark)
                    : names_[i];
        setTabText(tab, text);
        setTabToolTip(tab, text);
        // An invalid QColor gives the tab its palette colour back.
        setTabTextColor(tab, stopped ? QColor(0xB0, 0x00, 0x00) : QColor());
    }
}

void ControllerSelectorWindow::OnCurrentChanged(int index) {
    // Qt reports -1 when no tab is current; an index already stored posts no message.
    if (index >= 0 && index != SelectedControllerIndex()) {
        SelectedControllerIndex() = index;
        PostWindowMessage(parentHandle_, MSG_CONTROLLER_SELECTED);
    }
}

uint8_t ControllerSelectorWindow::GetSelectedControllerAddress() {
    std::vector<uint8_t> addresses;
    AppEngine().GetControllerAddresses(addresses);
    const int index = SelectedControllerIndex();
    // The list is read afresh, so the index is checked against its present length; 0 stands for no
    // selection.
    return index >= 0 && index < static_cast<int>(addresses.size()) ? addresses[index] : 0;
}

}  // namespace tavrin
