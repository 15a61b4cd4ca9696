#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "stationd/stationd_options.h"

namespace tavrin {

class StationModel;
class StationEventLog;
class StationdPoster;

// tavrin-stationd: the station's model with no window. It takes the station directory's lock,
// reads the station's settings there, opens the station journal and the publisher, polls,
// and logs each event until SIGTERM, SIGINT or SIGHUP; then it stops polling, journals its
// end, and lets the publisher say "offline".
class StationDaemon {
public:
    static constexpr int kExitStopped = 0;
    static constexpr int kExitNotStarted = 1;
    static constexpr int kExitUsage = 2;

    // Log lines go to `log` with the local time before each.
    explicit StationDaemon(std::FILE* log) : log_(log) {}

    // Runs until a termination signal; the exit status. Blocks the termination signals
    // first, so it must be called before any other thread starts.
    int Run(const StationdOptions& options);

private:
    void Log(const std::string& line);
    int Serve(const std::filesystem::path& directory, int signalFd);
    // Waits for the signal, logging what the Engine and the publisher report meanwhile; the
    // signal's number.
    int WaitForSignal(StationModel& model, StationdPoster& poster, StationEventLog& events,
                      int signalFd);

    std::FILE* log_;
};

}  // namespace tavrin
