/*
 * Reads the daemon's command line into StationdOptions and holds the usage text. Parsing neither
 * prints nor exits: a mistake goes into error, and the caller chooses the output and exit status.
 */
#include "stationd/stationd_options.h"

#include <optional>

namespace tavrin {
namespace {

constexpr std::string_view kStationDir = "--station-dir";

}  // namespace

StationdOptions ParseStationdOptions(const std::vector<std::string>& args) {
    StationdOptions options;
    const std::string withValue = std::string(kStationDir) + "=";
    // Stops at the first mistake, so that is the one reported. Help does not end the loop, and
    // later arguments are still checked.
    for (size_t i = 0; i < args.size() && options.error.empty(); ++i) {
        const std::string& arg = args[i];
        std::optional<std::string> directory;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == kStationDir) {
            // Takes the next argument whatever it looks like: "--station-dir --help" names a
            // directory "--help". With nothing after it, the value is empty and is refused below.
            directory = i + 1 < args.size() ? args[++i] : std::string();
        } else if (arg.rfind(withValue, 0) == 0) {
            directory = arg.substr(withValue.size());
        } else {
            options.error = "unknown argument: " + arg;
        }
        // The optional tells an argument that names no directory from one that gives an empty
        // value. If the option is repeated, the last value stays.
        if (directory) {
            if (directory->empty()) {
                options.error = "--station-dir needs a directory";
            }
            options.stationDirectory = *directory;
        }
    }
    return options;
}

std::string StationdUsage() {
    return "Usage: tavrin-stationd [--station-dir DIR]\n"
           "\n"
           "The monitoring station without windows: polls the controllers of the station's\n"
           "settings, records, keeps the station journal and publishes to the MQTT broker of\n"
           "the settings, logging each event to stderr. Ends on SIGTERM or SIGINT.\n"
           "\n"
           "  --station-dir DIR  the station directory: TavrinMonitorSettings.ini, the station\n"
           "                     journal (station-history.db), recordings when the settings name\n"
           "                     no directory, COM<n> links; default: "
           "$XDG_DATA_HOME/TavrinMonitor\n"
           "                     (~/.local/share/TavrinMonitor), as an installed desktop station\n"
           "  -h, --help         this text\n"
           "\n"
           "It does not start while a desktop station or another tavrin-stationd works with the\n"
           "same station directory. Exit status: 0 after a signal, 1 when it cannot start,\n"
           "2 for a wrong command line.\n";
}

}  // namespace tavrin
