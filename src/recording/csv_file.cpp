#include "recording/csv_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/unique_fd.h"

namespace tavrin {

namespace {
constexpr mode_t kFileMode = 0644;
}  // namespace

bool AppendToFile(const std::string& path,
                  const std::function<std::string(bool empty)>& makeBytes) {
    UniqueFd file(RetryOnEintr([&] {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kFileMode);
    }));
    if (!file.Valid()) {
        return false;
    }
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0) {
        return false;
    }
    const std::string bytes = makeBytes(status.st_size == 0);
    // One write() carries the rows; a short one (disk full) would leave part of a row.
    if (WriteAll(file.Get(), bytes.data(), bytes.size())) {
        return true;
    }
    // Cut the file back to the rows it had.
    const int ignored = ::ftruncate(file.Get(), status.st_size);
    (void)ignored;
    return false;
}

bool ReplaceFile(const std::string& path, std::string_view bytes) {
    return ReplaceFileAtomically(path, bytes, kFileMode);
}

}  // namespace tavrin
