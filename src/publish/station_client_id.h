#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavrin {

// The client id a station's publisher connects with: "tavrin-", the host name, "-" and a
// hash of the host name and the station directory, e.g. "tavrin-gw1-3f2a9c1e". A broker
// takes one connection per client id and closes the older one for a newcomer, so two
// stations on one host (two station directories) must not share one; and one station must
// keep its id across restarts, so that it takes its old session over at once and its old
// link's will cannot arrive after its new "online".
//
// At most 23 characters: MQTT 3.1.1 obliges a broker to take client ids of 1..23 characters
// only, and some brokers refuse longer ones (Mosquitto takes them, but the station must not
// depend on the broker). So the host name is cut to what fits, while the hash covers all of
// it: two hosts whose names begin alike still differ. Letters, digits and "-" only, as host
// names are written.
std::string StationClientId(std::string_view hostName,
                            const std::filesystem::path& stationDirectory);
// The same with this machine's host name.
std::string StationClientId(const std::filesystem::path& stationDirectory);

}  // namespace tavrin
