#pragma once

#include <QStringList>
#include <chrono>
#include <optional>

namespace tavrin {

// What a station that ends to apply new settings comes back as: the face it showed and,
// on the main frame, the view.
struct StationRestart {
    bool panel = false;
    int view = 1;
    qint64 previousPid = 0;  // the station that ended: the new one waits for it to be gone

    bool operator==(const StationRestart&) const = default;
};

// The command-line arguments of the station that follows, and the restart they describe
// (none when the arguments are not a restart's, or are malformed).
QStringList RestartArguments(const StationRestart& restart);
std::optional<StationRestart> RestartFromArguments(const QStringList& arguments);

// Waits until the process is gone; false when it is still there after `limit`.
bool WaitForProcessEnd(qint64 pid, std::chrono::milliseconds limit);

// Starts this program again, detached, with the restart's arguments; false when it could
// not be started.
bool RelaunchStation(const StationRestart& restart);

}  // namespace tavrin
