#include <QApplication>

#include "tavrin_monitor_app.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    application.setApplicationName("TavrinMonitor");
    application.setOrganizationName("Tavrin");
    // The station lives on while its only visible window is closed to the tray.
    application.setQuitOnLastWindowClosed(false);
    tavrin::CTavrinMonitorApp app;
    if (!app.InitInstance()) {
        return 0;
    }
    return app.Run(application);
}
