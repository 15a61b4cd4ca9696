/*
 * Takes an exclusive flock on the directory's lock file and keeps the open descriptor as the lock
 * itself.
 */
#include "platform/station_directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

namespace tavrin {

StationDirectoryLock::Result StationDirectoryLock::Take(const std::filesystem::path& directory) {
    error_.clear();
    // The lock belongs to the open file description, so opening the file again here would collide
    // with our own lock and give kHeld.
    if (Held()) {
        return Result::kTaken;
    }
    const std::filesystem::path file = directory / kFileName;
    UniqueFd fd(RetryOnEintr(
        [&] { return ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644); }));
    if (!fd.Valid()) {
        error_ = file.string() + ": " + std::strerror(errno);
        return Result::kFailed;
    }
    if (RetryOnEintr([&] { return ::flock(fd.Get(), LOCK_EX | LOCK_NB); }) != 0) {
        if (errno == EWOULDBLOCK) {
            return Result::kHeld;
        }
        error_ = file.string() + ": " + std::strerror(errno);
        return Result::kFailed;
    }
    // Only a locked descriptor reaches fd_; on the failing paths the local one closes itself and
    // Held() stays false.
    fd_ = std::move(fd);
    return Result::kTaken;
}

}  // namespace tavrin
