#include "tavrin_monitor_app.h"

#include <QApplication>
#include <cstdio>
#include <string>

#include "platform/station_directory_lock.h"
#include "platform/station_paths.h"
#include "station/station_texts.h"
#include "ui/dialogs/exploration_dialog_openers.h"
#include "ui/dialogs/sensor_dialogs.h"
#include "ui/frame/monitor_window.h"
#include "ui/platform/canberra_alarm_sound.h"
#include "ui/platform/keep_awake.h"
#include "ui/platform/single_instance.h"
#include "ui/platform/station_directory_guard.h"
#include "ui/platform/termination_signals.h"
#include "ui/sensors/sensors_panel_install.h"
#include "ui/trends/trend_windows.h"
#include "ui/view_contents.h"
#include "ui/window_messages.h"

namespace tavrin {

CTavrinMonitorApp::CTavrinMonitorApp() = default;

CTavrinMonitorApp::~CTavrinMonitorApp() {
    // The activation listener goes after the message loop; the window (and with it the
    // engine, then the settings) last.
    if (instance_) {
        instance_->StopListening();
    }
    monitor_.reset();
    termination_.reset();
}

bool CTavrinMonitorApp::InitInstance() {
    // A station started by one that ended to apply new settings waits until that one has let
    // go of its lock, its port and its files.
    const std::optional<StationRestart> restoring =
        RestartFromArguments(QCoreApplication::arguments());
    if (restoring && !WaitForProcessEnd(restoring->previousPid, kPreviousStationWait)) {
        std::fprintf(stderr, "TavrinMonitor: the previous station is still running\n");
    }
    instance_ = std::make_unique<SingleInstance>();
    if (!instance_->TryBecomeFirst()) {
        return false;  // the running station was brought forward
    }
    // One station per station directory, whatever session or program it runs in.
    stationLock_ = std::make_unique<StationDirectoryLock>();
    if (!TakeStationDirectory(*stationLock_, StationDirectory())) {
        return false;
    }
    RegisterViewContents();
    InstallExplorationDialogs();
    InstallSensorDialogs();
    keepAwake_ = std::make_unique<KeepAwake>();
    sound_ = std::make_unique<CanberraAlarmSound>();
    InstallSensorsPanel();
    InstallTrendWindows();
    monitor_ = std::make_unique<MonitorWindow>(*sound_);
    if (!monitor_->Create({}, {}, restoring)) {
        monitor_.reset();
        return false;
    }
    // A logout or a service stop closes the station as its own "Закрыть" does.
    termination_ = std::make_unique<TerminationSignals>();
    QObject::connect(termination_.get(), &TerminationSignals::Requested, monitor_.get(),
                     [this](int signalNumber) {
                         monitor_->SetEndReason(StationEndReasonOfSignal(signalNumber));
                         monitor_->PostToSelf(MonitorWindow::kCloseRequest);
                     });
    if (instance_->StartListening()) {
        QObject::connect(instance_.get(), &SingleInstance::Activated, monitor_.get(),
                         [this] { monitor_->PostToSelf(MSG_ACTIVATE_INSTANCE); });
    }
    return true;
}

int CTavrinMonitorApp::Run(QApplication& application) {
    QObject::connect(monitor_.get(), &MonitorWindow::Closed, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    const int result = application.exec();
    restart_ = monitor_->RestartRequested();
    return result;
}

}  // namespace tavrin
