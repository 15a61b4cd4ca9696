#pragma once

#include <memory>

class QApplication;
class QString;

namespace tavrin {

class CanberraAlarmSound;
class KeepAwake;
class MonitorWindow;
class OperationLauncherWindow;
class SingleInstance;

// The program: one instance per session, the hidden MonitorWindow with the model, the
// activation of a running instance by a second start, and the order of exit.
class CTavrinMonitorApp {
public:
    CTavrinMonitorApp();
    ~CTavrinMonitorApp();

    // False when this start must end at once (another instance runs and was brought forward,
    // or the window could not be made).
    bool InitInstance();
    int Run(QApplication& application);

private:
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<KeepAwake> keepAwake_;
    std::unique_ptr<CanberraAlarmSound> sound_;
    std::unique_ptr<MonitorWindow> monitor_;
    // Developers only: `--operations[=KEY[:ADDRESS[:NUMBER]]]` (see README).
    std::unique_ptr<OperationLauncherWindow> launcher_;

    void OpenOperationLauncher(const QString& request);
};

}  // namespace tavrin
