/*
 * Checks how the settings file's name is built from a program's path, and which settings file
 * belongs to a station directory.
 */
#include "platform/station_paths.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(StationPathsTest, SettingsFileCutsOnlyTheFileNamesExtension) {
    // Only a dot in the last path component starts an extension: v1.2 and .local stay whole, while
    // .bin and .exe go. An empty path still gives a name.
    const std::pair<std::string, std::string> cases[] = {
        {"/opt/tavrin/TavrinMonitor", "/opt/tavrin/TavrinMonitorSettings.ini"},
        {"C:\\Station\\TavrinMonitor.exe", "C:\\Station\\TavrinMonitorSettings.ini"},
        {"/home/op/.local/bin/TavrinMonitor", "/home/op/.local/bin/TavrinMonitorSettings.ini"},
        {"/opt/v1.2/TavrinMonitor.bin", "/opt/v1.2/TavrinMonitorSettings.ini"},
        {"", "Settings.ini"},
    };
    for (const auto& [program, settings] : cases) {
        EXPECT_EQ(SettingsFileFor(program), settings) << program;
    }
}

TEST(StationPathsTest, ProgramPathIsThisTestBinary) {
    // Both expectations depend on the test executable's name, so renaming it means changing them.
    EXPECT_EQ(ProgramPath().filename(), "platform_tests");
    EXPECT_EQ(SettingsFilePath().filename(), "platform_testsSettings.ini");
}

// Any program working with a station directory reads the desktop station's settings there.
TEST(StationPathsTest, TheStationsSettingsFileInADirectoryIsTheDesktopStations) {
    // The name is fixed here and does not follow the running program, which is platform_tests.
    EXPECT_EQ(StationSettingsFileIn("/srv/boiler-house"),
              std::filesystem::path("/srv/boiler-house/TavrinMonitorSettings.ini"));
}

}  // namespace
}  // namespace tavrin
