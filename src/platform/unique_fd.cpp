/*
 * Loops over partial transfers until the whole size is done; a size of zero succeeds without a
 * system call.
 */
#include "platform/unique_fd.h"

namespace tavrin {

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = RetryOnEintr([&] { return ::write(fd, bytes + done, size - done); });
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = RetryOnEintr([&] { return ::read(fd, bytes + done, size - done); });
        // Zero means end of file here, so the data is shorter than asked; the bytes read so far
        // stay in the caller's buffer.
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace tavrin
