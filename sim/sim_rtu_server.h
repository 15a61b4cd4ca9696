#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "sim_plant.h"

namespace tavrin {

// Modbus RTU on a pseudo-terminal: every controller of the plant sits on the same line and
// answers its own address. The slave side (e.g. /dev/pts/5) is what the station opens; a
// symbolic link such as <station dir>/COM3 can point at it. One thread, stopped through a
// pipe and joined.
class SimRtuServer {
public:
    explicit SimRtuServer(SimPlant& plant) : plant_(plant) {}
    ~SimRtuServer() { Stop(); }
    SimRtuServer(const SimRtuServer&) = delete;
    SimRtuServer& operator=(const SimRtuServer&) = delete;

    bool Start(std::string& error);
    void Stop();

    const std::string& SlavePath() const { return slavePath_; }

    // Makes `linkPath` a symbolic link to the slave side (replacing an older symbolic link,
    // never a regular file); the link is removed again by Stop.
    bool MakeLink(const std::string& linkPath, std::string& error);

private:
    void Run();

    SimPlant& plant_;
    int masterFd_ = -1;
    int slaveFd_ = -1;  // kept open so the line survives clients coming and going
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::string slavePath_;
    std::string linkPath_;
    std::thread thread_;
};

}  // namespace tavrin
