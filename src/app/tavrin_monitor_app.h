#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "ui/platform/station_restart.h"

class QApplication;

namespace tavrin {

class CanberraAlarmSound;
class KeepAwake;
class MonitorWindow;
class SingleInstance;
class StationDirectoryLock;
class TerminationSignals;

// The program: one instance per session, the hidden MonitorWindow with the model, the
// activation of a running instance by a second start, and the order of exit.
class CTavrinMonitorApp {
public:
    static constexpr std::chrono::milliseconds kPreviousStationWait{10000};

    CTavrinMonitorApp();
    ~CTavrinMonitorApp();

    // False when this start must end at once (another instance runs and was brought forward,
    // or the window could not be made).
    bool InitInstance();
    int Run(QApplication& application);
    // Where the station was when it ended to start again; none for an ordinary end.
    const std::optional<StationRestart>& RestartRequested() const { return restart_; }

private:
    // First, so it is let go last: the next station may take the directory once this one
    // has closed everything in it.
    std::unique_ptr<StationDirectoryLock> stationLock_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<KeepAwake> keepAwake_;
    std::unique_ptr<CanberraAlarmSound> sound_;
    std::unique_ptr<MonitorWindow> monitor_;
    std::unique_ptr<TerminationSignals> termination_;
    std::optional<StationRestart> restart_;
};

}  // namespace tavrin
