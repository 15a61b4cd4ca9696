/*
 * Hands a restart from one process to the next through the command line. RelaunchStation puts its
 * own process id into the arguments and starts the program detached; RestartFromArguments reads
 * them back, and the id it yields is what WaitForProcessEnd polls for.
 */
#include "ui/platform/station_restart.h"

#include <errno.h>
#include <signal.h>

#include <QCoreApplication>
#include <QProcess>
#include <thread>

namespace tavrin {
namespace {

const QString kAfter = QStringLiteral("--restart-after");
const QString kFace = QStringLiteral("--face");
const QString kPanel = QStringLiteral("panel");
const QString kFrame = QStringLiteral("frame");
const QString kView = QStringLiteral("--view");

}  // namespace

QStringList RestartArguments(const StationRestart& restart) {
    // Process 4120 on the frame with view 3 gives: --restart-after 4120 --face frame --view 3.
    return {kAfter, QString::number(restart.previousPid), kFace, restart.panel ? kPanel : kFrame,
            kView,  QString::number(restart.view)};
}

std::optional<StationRestart> RestartFromArguments(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(kAfter);
    if (at < 0) {
        return std::nullopt;
    }
    StationRestart restart;
    // toLongLong clears ok for text that is not a number, so a missing, non-numeric, zero or
    // negative id all mean no restart.
    bool ok = at + 1 < arguments.size();
    restart.previousPid = ok ? arguments[at + 1].toLongLong(&ok) : 0;
    if (!ok || restart.previousPid <= 0) {
        return std::nullopt;
    }
    // Face and view are optional: "--view 9" is out of range and leaves view 1, and a face other
    // than "panel" means the frame.
    const qsizetype face = arguments.indexOf(kFace);
    if (face >= 0 && face + 1 < arguments.size()) {
        restart.panel = arguments[face + 1] == kPanel;
    }
    const qsizetype view = arguments.indexOf(kView);
    if (view >= 0 && view + 1 < arguments.size()) {
        bool number = false;
        const int value = arguments[view + 1].toInt(&number);
        if (number && value >= 1 && value <= 5) {
            restart.view = value;
        }
    }
    return restart;
}

bool WaitForProcessEnd(qint64 pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Signal 0 delivers nothing and only probes the id. Failing with EPERM still means the
        // process exists, so ESRCH alone counts as gone.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool RelaunchStation(const StationRestart& restart) {
    StationRestart next = restart;
    // Whatever previousPid the caller passed is replaced: the process to wait for is this one.
    next.previousPid = QCoreApplication::applicationPid();
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), RestartArguments(next));
}

}  // namespace tavrin
