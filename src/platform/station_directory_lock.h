#pragma once

#include <filesystem>
#include <string>

#include "platform/unique_fd.h"

namespace tavrin {

// One station per station directory: the desktop station and tavrin-stationd would poll the
// same line, write the same journal and publish under the same prefix. The lock is flock(2)
// on a file in the directory, so it goes with the process however that ends, and is not
// inherited by programs the station starts.
class StationDirectoryLock {
public:
    static constexpr const char* kFileName = "station.lock";

    enum class Result {
        kTaken,
        kHeld,    // another station works with the directory
        kFailed,  // the lock file cannot be made or locked; Error() says why
    };

    StationDirectoryLock() = default;
    StationDirectoryLock(const StationDirectoryLock&) = delete;
    StationDirectoryLock& operator=(const StationDirectoryLock&) = delete;

    // Never waits.
    Result Take(const std::filesystem::path& directory);
    void Release() { fd_.Reset(); }
    bool Held() const { return fd_.Valid(); }
    const std::string& Error() const { return error_; }

private:
    UniqueFd fd_;
    std::string error_;
};

}  // namespace tavrin
