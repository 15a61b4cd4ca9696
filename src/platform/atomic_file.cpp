#include "platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/unique_fd.h"

namespace tavrin {

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
    const std::string temporary = path + ".tmp";
    bool ok = false;
    {
        UniqueFd file(RetryOnEintr([&] {
            return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        }));
        if (!file.Valid()) {
            return false;
        }
        ok = WriteAll(file.Get(), bytes.data(), bytes.size()) && ::fsync(file.Get()) == 0;
        ok = ::close(file.Release()) == 0 && ok;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) {
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace tavrin
