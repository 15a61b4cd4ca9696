#include "publish/station_client_id.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace tavrin {
namespace {

// A broker closes the older of two connections with one client id: two stations on one host
// (the default prefix is the host's, so they may well publish under the same one) each need
// their own.
TEST(StationClientIdTest, TwoStationDirectoriesOnOneHostGiveTwoIds) {
    test::TempDir root;
    std::filesystem::create_directories(root / "a");
    std::filesystem::create_directories(root / "b");
    const std::string a = StationClientId("gw1", root / "a");
    const std::string b = StationClientId("gw1", root / "b");
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.starts_with("tavrin-gw1-")) << a;
    EXPECT_TRUE(b.starts_with("tavrin-gw1-")) << b;
    // The same station on another host is another client too.
    EXPECT_NE(StationClientId("gw2", root / "a"), a);
    EXPECT_NE(StationClientId(root / "a"), StationClientId(root / "b"));
}

// A station keeps its id at every start, however its directory is written, so that it takes
// its own old session over.
TEST(StationClientIdTest, OneStationKeepsItsId) {
    test::TempDir root;
    std::filesystem::create_directories(root / "a");
    std::filesystem::create_symlink(root / "a", root / "link");
    const std::string id = StationClientId("gw1", root / "a");
    EXPECT_EQ(StationClientId("gw1", root / "a"), id);
    for (const std::filesystem::path& same :
         {root.Path() / "a/", root.Path() / "a/.", root.Path() / "b/../a", root.Path() / "link"}) {
        EXPECT_EQ(StationClientId("gw1", same), id) << same;
    }
}

// 23 characters at most (all a broker has to take), letters, digits and "-" only; a long host
// name is cut, but two that begin alike still give two ids.
TEST(StationClientIdTest, FitsTheLengthEveryBrokerTakes) {
    const std::filesystem::path dir = "/var/lib/tavrin/station";
    const std::string hosts[] = {"",
                                 "gw1",
                                 "boiler-house-gateway-01.plant.example",
                                 "boiler-house-gateway-02.plant.example",
                                 "шлюз_котельной",
                                 std::string(255, 'x')};
    for (const std::string& host : hosts) {
        const std::string id = StationClientId(host, dir);
        EXPECT_LE(id.size(), 23u) << host;
        EXPECT_TRUE(id.starts_with("tavrin-")) << id;
        EXPECT_EQ(
            id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-"),
            std::string::npos)
            << id;
    }
    EXPECT_NE(StationClientId(hosts[2], dir), StationClientId(hosts[3], dir));
    EXPECT_EQ(StationClientId("gw1", dir).size(), std::string("tavrin-gw1-").size() + 8);
}

}  // namespace
}  // namespace tavrin
