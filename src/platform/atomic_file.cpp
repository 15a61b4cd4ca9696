/*
 * Writes the new content to a temporary file beside the target, syncs and closes it, and only then
 * renames it over the target. The first step to fail decides the reported errno; later steps and
 * the unlink cannot replace it.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/unique_fd.h"

namespace tavrin {

namespace {

// The errno of a call that just failed; a write that took nothing without saying why counts
// as an I/O error.
int FailedCall() {
    return errno != 0 ? errno : EIO;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, mode_t mode,
                           int* error) {
    const std::string temporary = path + ".tmp";
    int failure = 0;
    // Cleared so that FailedCall never reports an errno left over from before this call.
    errno = 0;
    {
        UniqueFd file(RetryOnEintr([&] {
            return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        }));
        if (!file.Valid()) {
            if (error != nullptr) {
                *error = FailedCall();
            }
            return false;
        }
        if (!WriteAll(file.Get(), bytes.data(), bytes.size()) || ::fsync(file.Get()) != 0) {
            failure = FailedCall();
        }
        // Release hands the descriptor over, so the UniqueFd does not close it again and close's
        // own result can be checked.
        if (::close(file.Release()) != 0 && failure == 0) {
            failure = FailedCall();
        }
    }
    if (failure == 0 && std::rename(temporary.c_str(), path.c_str()) == 0) {
        return true;
    }
    if (failure == 0) {
        failure = FailedCall();
    }
    ::unlink(temporary.c_str());
    if (error != nullptr) {
        *error = failure;
    }
    return false;
}

}  // namespace tavrin
