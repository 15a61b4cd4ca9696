#pragma once

#include <filesystem>

namespace tavrin {

class StationDirectoryLock;

// Takes the station directory's lock for the desktop station. When another station holds it
// (tavrin-stationd, or a desktop station of another session sharing the directory) the
// operator is told so and the answer is false: this start must end. A lock that cannot be
// made at all is said on stderr and the station runs on, as it did before there was one.
bool TakeStationDirectory(StationDirectoryLock& lock, const std::filesystem::path& directory);

}  // namespace tavrin
