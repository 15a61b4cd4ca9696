#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tavrin {

// File writes of the recording files. Each puts all its bytes in one write() call, so a
// crash never leaves half a row behind, and a failed write leaves the file as it was.

// What a write came to: 0, or the errno of the call that failed (ENOSPC for a full disk), so
// that the station can say why rows are missing.
struct FileWriteResult {
    int error = 0;

    explicit operator bool() const { return error == 0; }
};

// Appends to the file, creating it when missing. `makeBytes` is told whether the file is
// empty (so a header belongs in front) and returns the bytes to append. Fails when the
// file cannot be opened or the bytes cannot all be written; the file then keeps its
// previous content.
FileWriteResult AppendToFile(const std::string& path,
                             const std::function<std::string(bool empty)>& makeBytes);

// Replaces the file's whole content. The bytes go to a temporary file beside it that is then
// renamed over it, so a failure leaves the previous content in place.
FileWriteResult ReplaceFile(const std::string& path, std::string_view bytes);

// Replaces everything after the file's first `keep` bytes, the same way.
FileWriteResult ReplaceFileAfter(const std::string& path, uint64_t keep, std::string_view bytes);

// The file's size; 0 when it is missing.
uint64_t FileSize(const std::string& path);

}  // namespace tavrin
