/*
 * Keeps a single view shell alive and stretched over the whole widget, building it from the
 * content factory registered under its number and deleting the previous one on a switch.
 */
#include "ui/frame/monitor_view_window.h"

namespace tavrin {

ContentFactory& ViewContentFactory(int view) {
    static std::array<ContentFactory, 5> factories;
    // Views count from 1 and slots from 0, so view 5 uses slot 4; the number is not checked here.
    return factories[view - 1];
}

MonitorViewWindow::MonitorViewWindow(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::ArrowCursor);
    SwitchView(kViewReadings);
}

void MonitorViewWindow::SwitchView(int view) {
    if (view < kViewReadings || view > kViewMeasurementJournal) {
        return;
    }
    currentView_ = view;
    // Choosing the view already shown keeps its shell and state.
    if (views_[view - 1] == nullptr) {
        views_[view - 1] = new ControllerViewShell(this, ViewContentFactory(view));
        views_[view - 1]->setGeometry(rect());
        views_[view - 1]->show();
    }
    // Every other view goes, so a view always starts from its initial state.
    for (int other = kViewReadings; other <= kViewMeasurementJournal; ++other) {
        if (other != view && views_[other - 1] != nullptr) {
            delete views_[other - 1];
            views_[other - 1] = nullptr;
        }
    }
}

void MonitorViewWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (ControllerViewShell* view : views_) {
        if (view != nullptr) {
            view->setGeometry(rect());
        }
    }
}

}  // namespace tavrin
