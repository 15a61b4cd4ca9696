#pragma once

#include <filesystem>
#include <string>

#include "config/settings.h"
#include "sim_plant.h"
#include "sim_rtu_server.h"
#include "sim_tcp_server.h"
#include "temp_directory.h"

namespace tavrin::soak {

// The line between the station and the simulated plant: Modbus RTU on a pseudo-terminal
// that a COM<n> link in a temporary station directory points at, or Modbus TCP on a free
// loopback port. The servers run on their own threads; Stop (or the destructor) joins them.
class SoakLine {
public:
    explicit SoakLine(SimPlant& plant) : tcp_(plant), rtu_(plant) {}
    SoakLine(const SoakLine&) = delete;
    SoakLine& operator=(const SoakLine&) = delete;

    // Serves the plant on the line the settings name (settings.tcp) and points the
    // settings' port or endpoints at it.
    bool Start(Settings& settings, std::string& error);
    void Stop();

    // Where the station looks for its COM<n> links.
    const std::filesystem::path& StationDirectory() const { return station_.Path(); }
    const std::string& Description() const { return description_; }

private:
    bool StartRtu(Settings& settings, std::string& error);
    bool StartTcp(Settings& settings, std::string& error);

    SimTcpServer tcp_;
    SimRtuServer rtu_;
    TempDirectory station_;
    std::string description_;
};

}  // namespace tavrin::soak
