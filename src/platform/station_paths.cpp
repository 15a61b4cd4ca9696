/*
 * Works out where the station's files live from the program's own path and the environment. A
 * writable program directory wins; otherwise the per-user directories are used, from an XDG
 * variable or a fallback under the home directory. The answers are worked out anew on each call,
 * so they follow changes of the environment or of access rights.
 */
#include "platform/station_paths.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace tavrin {
namespace {

std::filesystem::path HomeDirectory() {
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::filesystem::path(home)
                                            : std::filesystem::path("/tmp");
}

std::filesystem::path XdgDirectory(const char* variable, const char* fallbackUnderHome) {
    const char* value = std::getenv(variable);
    // A relative value is ignored like an unset one, as the XDG rules ask; otherwise the directory
    // would depend on where the program was started.
    if (value != nullptr && *value == '/') {
        return std::filesystem::path(value);
    }
    return HomeDirectory() / fallbackUnderHome;
}

bool ProgramDirectoryWritable() {
    std::filesystem::path program = ProgramPath();
    if (program.empty()) {
        return false;
    }
    return access(program.parent_path().c_str(), W_OK) == 0;
}

}  // namespace

std::filesystem::path ProgramPath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

std::string SettingsFileFor(const std::string& programPath) {
    // Windows paths still use "\" as separator; accept both.
    size_t nameStart = programPath.find_last_of("/\\");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t dot = programPath.find_last_of('.');
    std::string stem = programPath;
    // The dot must lie after the first character of the name. In "/home/u/.local/bin/station" the
    // last dot is before the name, and in ".station" it starts the name, so both stay whole.
    if (dot != std::string::npos && dot > nameStart) {
        stem = programPath.substr(0, dot);
    }
    return stem + "Settings.ini";
}

std::filesystem::path UserStationDirectory() {
    std::filesystem::path dir = XdgDirectory("XDG_DATA_HOME", ".local/share") / "TavrinMonitor";
    std::error_code error;
    // A failure is not reported here: the path is returned all the same, and the caller meets the
    // error on using it.
    std::filesystem::create_directories(dir, error);
    return dir;
}

std::filesystem::path StationDirectory() {
    if (ProgramDirectoryWritable()) {
        return ProgramPath().parent_path();
    }
    return UserStationDirectory();
}

std::filesystem::path StationSettingsFileIn(const std::filesystem::path& directory) {
    return directory / SettingsFileFor(kStationProgramName);
}

std::filesystem::path SettingsFilePath() {
    std::filesystem::path settings(SettingsFileFor(ProgramPath().string()));
    if (ProgramDirectoryWritable()) {
        return settings;
    }
    // With an unreadable program path the name is plain "Settings.ini", placed in the user's
    // directory.
    return StationDirectory() / settings.filename();
}

std::filesystem::path UserConfigDirectory() {
    return XdgDirectory("XDG_CONFIG_HOME", ".config") / "TavrinMonitor";
}

}  // namespace tavrin
