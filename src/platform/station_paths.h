#pragma once

#include <filesystem>
#include <string>

namespace tavrin {

// Full path of the running program (/proc/self/exe); empty when it cannot be read.
std::filesystem::path ProgramPath();

// The settings file for a program path: the file name's extension (when it has one) is
// removed and "Settings.ini" appended, so /opt/tavrin/TavrinMonitor gives
// /opt/tavrin/TavrinMonitorSettings.ini and C:\Station\TavrinMonitor.exe still gives
// C:\Station\TavrinMonitorSettings.ini. Only the file name is cut: a "." in a directory name
// (~/.local/bin) is left alone. An empty program path gives "Settings.ini".
std::string SettingsFileFor(const std::string& programPath);

// The desktop station's program name, which names its settings file.
inline constexpr const char* kStationProgramName = "TavrinMonitor";

// Where the station keeps its settings, default recording directory and COM<n> links: the
// program's directory when it is writable, otherwise the per-user data directory
// ($XDG_DATA_HOME/TavrinMonitor or ~/.local/share/TavrinMonitor), created on demand.
std::filesystem::path StationDirectory();
// The per-user data directory alone, created on demand: the station directory of an
// installed desktop station, and of tavrin-stationd unless told another.
std::filesystem::path UserStationDirectory();
// The desktop station's settings file in a station directory
// (<directory>/TavrinMonitorSettings.ini): tavrin-stationd reads the same file.
std::filesystem::path StationSettingsFileIn(const std::filesystem::path& directory);

// The settings file actually used: SettingsFileFor(ProgramPath()) when the program's
// directory is writable, otherwise the same file name inside StationDirectory().
std::filesystem::path SettingsFilePath();

// The user's configuration directory for the station ($XDG_CONFIG_HOME/TavrinMonitor or
// ~/.config/TavrinMonitor); holds the password key.
std::filesystem::path UserConfigDirectory();

}  // namespace tavrin
