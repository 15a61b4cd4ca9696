#pragma once

#include <QTabBar>
#include <cstdint>
#include <vector>

#include "ui/platform/posted_message_window.h"

namespace tavrin {

// Position of the selected controller in the Engine's list: one value for the whole
// application, so switching views keeps the controller.
int& SelectedControllerIndex();

// The row of controller tabs across the top of a view (shown for two or more controllers). A
// controller that answers but does not measure says so on its tab, so a stopped controller does
// not pass for one where all is clear.
class ControllerSelectorWindow : public QTabBar {
    Q_OBJECT
public:
    static constexpr int kHeight = 27;

    // parentHandle: the view that receives MSG_CONTROLLER_SELECTED.
    ControllerSelectorWindow(QWidget* parent, WindowHandle parentHandle);

    // The address at SelectedControllerIndex, 0 when the index is outside the list.
    static uint8_t GetSelectedControllerAddress();

    // Marks the tabs of controllers whose measurement is stopped (a timer calls it each second).
    void RefreshMeasurementMarks();
    static constexpr const char* kMeasurementStoppedMark = "измерения остановлены";

protected:
    QSize tabSizeHint(int index) const override;

private:
    void OnCurrentChanged(int index);

    WindowHandle parentHandle_;
    std::vector<uint8_t> addresses_;
    std::vector<QString> names_;
    std::vector<bool> stopped_;
};

}  // namespace tavrin
