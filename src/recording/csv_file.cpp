#include "recording/csv_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/atomic_file.h"
#include "platform/unique_fd.h"

namespace tavrin {

namespace {
constexpr mode_t kFileMode = 0644;

// The call that just failed; a write that took nothing without saying why counts as an I/O
// error.
FileWriteResult Failed() {
    return {errno != 0 ? errno : EIO};
}

}  // namespace

FileWriteResult AppendToFile(const std::string& path,
                             const std::function<std::string(bool empty)>& makeBytes) {
    errno = 0;
    UniqueFd file(RetryOnEintr([&] {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kFileMode);
    }));
    if (!file.Valid()) {
        return Failed();
    }
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0) {
        return Failed();
    }
    const std::string bytes = makeBytes(status.st_size == 0);
    // One write() carries the rows; a short one (disk full) would leave part of a row.
    if (WriteAll(file.Get(), bytes.data(), bytes.size())) {
        return {};
    }
    // The reason first: cutting the file back to the rows it had sets errno of its own.
    const FileWriteResult failed = Failed();
    const int ignored = ::ftruncate(file.Get(), status.st_size);
    (void)ignored;
    return failed;
}

FileWriteResult ReplaceFile(const std::string& path, std::string_view bytes) {
    int error = 0;
    if (ReplaceFileAtomically(path, bytes, kFileMode, &error)) {
        return {};
    }
    return {error != 0 ? error : EIO};
}

FileWriteResult ReplaceFileAfter(const std::string& path, uint64_t keep, std::string_view bytes) {
    if (keep == 0) {
        return ReplaceFile(path, bytes);
    }
    std::string content(keep, '\0');
    UniqueFd file(RetryOnEintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
    size_t got = 0;
    while (file.Valid() && got < content.size()) {
        const ssize_t n = RetryOnEintr(
            [&] { return ::read(file.Get(), content.data() + got, content.size() - got); });
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    if (!file.Valid() && errno != ENOENT) {
        return Failed();  // the rows kept are there but cannot be read: leave the file alone
    }
    content.resize(got);
    content.append(bytes);
    return ReplaceFile(path, content);
}

uint64_t FileSize(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

}  // namespace tavrin
