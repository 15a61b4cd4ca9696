#pragma once

#include <QWidget>
#include <array>

#include "ui/frame/controller_view_shell.h"

namespace tavrin {

// The five views of the frame; the numbers are the values of CurrentView.
enum MonitorView : int {
    kViewReadings = 1,
    kViewNetwork = 2,
    kViewEventJournal = 3,
    kViewThresholdJournal = 4,
    kViewMeasurementJournal = 5,
};

// Content makers per view; a view without one shows its shell only. Views register theirs
// when they are built into the program.
ContentFactory& ViewContentFactory(int view);

// The frame's middle: shows one of the five views, each created afresh when chosen.
class MonitorViewWindow : public QWidget {
    Q_OBJECT
public:
    explicit MonitorViewWindow(QWidget* parent);

    void SwitchView(int view);
    int CurrentView() const { return currentView_; }
    ControllerViewShell* View(int view) const { return views_[view - 1]; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int currentView_ = kViewReadings;
    std::array<ControllerViewShell*, 5> views_{};
};

}  // namespace tavrin
