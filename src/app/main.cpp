#include <QApplication>

#include "tavrin_monitor_app.h"
#include "ui/platform/application_setup.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    tavrin::PrepareApplication(application);
    tavrin::CTavrinMonitorApp app;
    if (!app.InitInstance()) {
        return 0;
    }
    return app.Run(application);
}
