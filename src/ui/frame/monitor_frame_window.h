#pragma once

#include <QElapsedTimer>
#include <QMainWindow>

#include "config/settings.h"
#include "ui/platform/posted_message_window.h"

class QMenu;

namespace tavrin {

class MonitorAlertsWindow;
class MonitorStatusStringWindow;
class MonitorViewWindow;

// The station's ordinary window: menu, alerts strip on top, the current view in the middle,
// status line at the bottom. Created on demand by MonitorWindow and destroyed whenever the
// station goes to the tray or to the sensors panel.
class MonitorFrameWindow : public PostedMessageWindow<QMainWindow> {
    Q_OBJECT
public:
    // Menu commands.
    enum Command : int {
        ID_VIEW_READINGS = 32780,
        ID_VIEW_NETWORK = 32781,
        ID_VIEW_EVENT_JOURNAL = 32782,
        ID_VIEW_THRESHOLD_JOURNAL = 32821,
        ID_VIEW_MEASUREMENT_JOURNAL = 32825,
        ID_VIEW_STATION_JOURNAL = 32900,
        ID_VIEW_TRENDS = 32901,
        ID_VIEW_SENSORS_PANEL = 32816,
        ID_SETTINGS_COMMON = 32779,
        ID_SETTINGS_CONNECTIONS = 32777,
        ID_SETTINGS_RECORDING = 32823,
        ID_SETTINGS_PANEL = 32820,
        ID_SETTINGS_PUBLISHING = 32902,
        ID_APP_ABOUT = 32775,
    };
    static constexpr int kMinWidth = 760;
    static constexpr int kMinHeight = 480;
    static constexpr int kDefaultWidth = 1000;
    static constexpr int kDefaultHeight = 700;
    static constexpr int kViewSwitchRetryMs = 20;

    explicit MonitorFrameWindow(WindowHandle monitorWindow);
    ~MonitorFrameWindow() override;

    // Runs a menu command as the menu does.
    void RunCommand(int command);
    // Shows the view (a station started again opens where the last one was).
    void OpenOnView(int view);
    // Shows the frame where the operator left it last, maximised if it was.
    void ShowPlaced();

    MonitorAlertsWindow* Alerts() const { return alerts_; }
    MonitorViewWindow* ViewHost() const { return view_; }
    MonitorStatusStringWindow* StatusLine() const { return status_; }
    QMenu* ViewMenu() const { return viewMenu_; }

    // Places the alerts strip for the current alarm count and the view below it.
    void LayoutAlerts();
    void LayoutView();

protected:
    void OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void KeepPlacement() const;
    void TakePlaced();
    void TakeDesktopNudge(const QEvent& event);
    void LayoutClient();
    void BuildMenu();
    void UpdateViewItems();
    void SwitchView(int view);
    void RunConnections();
    void EndApplication();
    void RestartApplication();
    // The status line follows the station journal's count of unacknowledged alarms.
    void FollowStationJournal();
    // While the station publishes, the status line shows the broker's state.
    void FollowPublishing();
    // The station's notices in the status line.
    void FollowNotices();
    // "Публикация MQTT"; a change that touches publishing restarts the station.
    void RunPublishing();

    WindowHandle monitorWindow_;
    QWidget* client_ = nullptr;
    MonitorAlertsWindow* alerts_ = nullptr;
    MonitorViewWindow* view_ = nullptr;
    MonitorStatusStringWindow* status_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    bool shown_ = false;  // a frame never shown has no place of its own to keep
    // Where the frame stood once shown: a frame the operator left there has no new place to
    // keep, whether or not the settings file gave one.
    WindowPlacement placed_;
    QElapsedTimer shownAt_;
    static constexpr qint64 kSettleMs = 500;  // the desktop's own moves come within this
};

}  // namespace tavrin
