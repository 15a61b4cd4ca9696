#include "tavrin_monitor_app.h"

#include <QApplication>
#include <QStringList>

#include "ui/dialogs/operation_launcher_window.h"
#include "ui/frame/monitor_window.h"
#include "ui/frame/window_messages.h"
#include "ui/platform/canberra_alarm_sound.h"
#include "ui/platform/keep_awake.h"
#include "ui/platform/single_instance.h"
#include "ui/view_contents.h"

namespace tavrin {
namespace {
const QString kLauncherSwitch = QStringLiteral("--operations");
}

CTavrinMonitorApp::CTavrinMonitorApp() = default;

CTavrinMonitorApp::~CTavrinMonitorApp() {
    // The activation listener goes after the message loop; the window (and with it the
    // engine, then the settings) last.
    if (instance_) {
        instance_->StopListening();
    }
    launcher_.reset();
    monitor_.reset();
}

bool CTavrinMonitorApp::InitInstance() {
    instance_ = std::make_unique<SingleInstance>();
    if (!instance_->TryBecomeFirst()) {
        return false;  // the running station was brought forward
    }
    RegisterViewContents();
    keepAwake_ = std::make_unique<KeepAwake>();
    sound_ = std::make_unique<CanberraAlarmSound>();
    monitor_ = std::make_unique<MonitorWindow>(*sound_);
    if (!monitor_->Create()) {
        monitor_.reset();
        return false;
    }
    const QStringList arguments = QCoreApplication::arguments();
    for (const QString& argument : arguments.mid(1)) {
        if (argument == kLauncherSwitch || argument.startsWith(kLauncherSwitch + '=')) {
            OpenOperationLauncher(argument.mid(kLauncherSwitch.size() + 1));
        }
    }
    if (instance_->StartListening()) {
        QObject::connect(instance_.get(), &SingleInstance::Activated, monitor_.get(),
                         [this] { monitor_->PostToSelf(MSG_ACTIVATE_INSTANCE); });
    }
    return true;
}

void CTavrinMonitorApp::OpenOperationLauncher(const QString& request) {
    launcher_ = std::make_unique<OperationLauncherWindow>();
    launcher_->show();
    if (request.isEmpty()) {
        return;
    }
    // KEY[:ADDRESS[:NUMBER]]: controller 1 and device 1 unless given.
    const QStringList parts = request.split(':');
    const int address = parts.size() > 1 ? parts[1].toInt() : 1;
    const int number = parts.size() > 2 ? parts[2].toInt() : 1;
    if (address < 1 || address > 247 ||
        !launcher_->OpenWhenReady(parts[0], static_cast<uint8_t>(address), number)) {
        qWarning("--operations: no such dialog or controller: %s", qPrintable(request));
    }
}

int CTavrinMonitorApp::Run(QApplication& application) {
    QObject::connect(monitor_.get(), &MonitorWindow::Closed, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    return application.exec();
}

}  // namespace tavrin
