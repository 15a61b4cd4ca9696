#include "recording/csv_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tavrin {

namespace {

constexpr mode_t kFileMode = 0644;

// Owns one descriptor.
class FileDescriptor {
public:
    FileDescriptor(const std::string& path, int flags) {
        do {
            fd_ = ::open(path.c_str(), flags | O_CLOEXEC, kFileMode);
        } while (fd_ < 0 && errno == EINTR);
    }
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Get() const { return fd_; }

private:
    int fd_ = -1;
};

// The whole buffer in one write(); only an interruption before anything was written is tried
// again.
bool WriteAll(int fd, std::string_view bytes) {
    if (bytes.empty()) {
        return true;
    }
    ssize_t written;
    do {
        written = ::write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(bytes.size());
}

}  // namespace

bool AppendToFile(const std::string& path,
                  const std::function<std::string(bool empty)>& makeBytes) {
    FileDescriptor file(path, O_WRONLY | O_CREAT | O_APPEND);
    if (!file.IsOpen()) {
        return false;
    }
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0) {
        return false;
    }
    const std::string bytes = makeBytes(status.st_size == 0);
    if (WriteAll(file.Get(), bytes)) {
        return true;
    }
    // A short write (disk full) would leave part of a row: cut the file back.
    const int ignored = ::ftruncate(file.Get(), status.st_size);
    (void)ignored;
    return false;
}

bool ReplaceFile(const std::string& path, std::string_view bytes) {
    const std::string temporary = path + ".tmp";
    bool written;
    {
        FileDescriptor file(temporary, O_WRONLY | O_CREAT | O_TRUNC);
        if (!file.IsOpen()) {
            return false;
        }
        written = WriteAll(file.Get(), bytes);
    }
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0) {
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace tavrin
