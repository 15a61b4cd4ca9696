#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavrin {

// tavrin-stationd's command line.
struct StationdOptions {
    // Settings, journal, recordings, COM<n> links and the lock; empty: the per-user one.
    std::filesystem::path stationDirectory;
    bool help = false;
    // Not empty: the command line is wrong, and this says how.
    std::string error;
};

// The arguments after the program's name.
StationdOptions ParseStationdOptions(const std::vector<std::string>& args);
std::string StationdUsage();

}  // namespace tavrin
