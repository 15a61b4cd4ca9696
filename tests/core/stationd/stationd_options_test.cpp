/*
 * Runs ParseStationdOptions over a table of argument lists and compares the directory, help flag
 * and error text of each result. Problems come back as text in the error field, which stays empty
 * for a good command line.
 */
#include "stationd/stationd_options.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(StationdOptions, TheCommandLineIsReadOrSaidWrong) {
    // Asking for help does not end the parsing: "-h" followed by a directory yields both. An empty
    // directory is refused in either spelling, while leaving the option out is accepted.
    const struct {
        std::vector<std::string> args;
        std::string directory;
        bool help;
        std::string error;
    } cases[] = {
        {{}, "", false, ""},
        {{"--station-dir", "/srv/boiler"}, "/srv/boiler", false, ""},
        {{"--station-dir=/srv/boiler"}, "/srv/boiler", false, ""},
        {{"--help"}, "", true, ""},
        {{"-h", "--station-dir", "/srv/a"}, "/srv/a", true, ""},
        {{"--station-dir"}, "", false, "--station-dir needs a directory"},
        {{"--station-dir", ""}, "", false, "--station-dir needs a directory"},
        {{"--station-dir="}, "", false, "--station-dir needs a directory"},
        {{"--settings", "x.ini"}, "", false, "unknown argument: --settings"},
        {{"/srv/boiler"}, "", false, "unknown argument: /srv/boiler"},
    };
    for (const auto& c : cases) {
        const StationdOptions options = ParseStationdOptions(c.args);
        const std::string line = testing::PrintToString(c.args);
        EXPECT_EQ(options.stationDirectory, c.directory) << line;
        EXPECT_EQ(options.help, c.help) << line;
        EXPECT_EQ(options.error, c.error) << line;
    }
}

}  // namespace
}  // namespace tavrin
