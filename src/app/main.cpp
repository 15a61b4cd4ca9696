/*
 * Runs the station from start to end, and starts the next one if a restart was asked for during
 * the run.
 */
#include <QApplication>
#include <cstdio>
#include <optional>

#include "tavrin_monitor_app.h"
#include "ui/platform/application_setup.h"
#include "ui/platform/station_restart.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    tavrin::PrepareApplication(application);
    std::optional<tavrin::StationRestart> restart;
    int result = 0;
    {
        tavrin::CTavrinMonitorApp app;
        if (!app.InitInstance()) {
            return 0;
        }
        result = app.Run(application);
        // A copy, since RestartRequested returns a reference into app, which is destroyed at the
        // end of this block.
        restart = app.RestartRequested();
    }
    // Everything of this station is closed by now: the next one may take over.
    if (restart && !tavrin::RelaunchStation(*restart)) {
        std::fprintf(stderr, "TavrinMonitor: could not start again; start the station by hand\n");
    }
    return result;
}
