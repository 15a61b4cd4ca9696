/*
 * Brings up one of two servers for the simulated plant and points the station at it. Start creates
 * the station directory first, because StartRtu puts its COM link there, and then settings.tcp
 * picks the transport. Stop is called on both servers, whichever one was started.
 */
#include "soak_line.h"

#include <arpa/inet.h>

namespace tavrin::soak {

bool SoakLine::Start(Settings& settings, std::string& error) {
    if (!station_.Create("tavrin-soak-station")) {
        error = "cannot create a temporary station directory";
        return false;
    }
    return settings.tcp != 0 ? StartTcp(settings, error) : StartRtu(settings, error);
}

bool SoakLine::StartRtu(Settings& settings, std::string& error) {
    const std::filesystem::path link = station_.Path() / ("COM" + std::to_string(settings.comPort));
    if (!rtu_.Start(error) || !rtu_.MakeLink(link.string(), error)) {
        return false;
    }
    description_ = "rtu " + std::to_string(settings.rate) + " baud, " + link.string() + " -> " +
                   rtu_.SlavePath();
    return true;
}

bool SoakLine::StartTcp(Settings& settings, std::string& error) {
    if (!tcp_.Start("127.0.0.1", 0, error)) {
        return false;
    }
    for (ControllerConnection& c : settings.connections) {
        c.ip = ntohl(inet_addr("127.0.0.1"));
        c.port = tcp_.Port();
    }
    description_ = "tcp 127.0.0.1:" + std::to_string(tcp_.Port());
    return true;
}

void SoakLine::Stop() {
    tcp_.Stop();
    rtu_.Stop();
}

}  // namespace tavrin::soak
