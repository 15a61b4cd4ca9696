/*
 * Hands the arguments after the program's name to the daemon and returns its exit status.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "stationd/station_daemon.h"
#include "stationd/stationd_options.h"

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tavrin::StationDaemon(stderr).Run(tavrin::ParseStationdOptions(args));
}
