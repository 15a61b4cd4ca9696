#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace tavrin {

// A history database is its file and, in WAL mode, two companions beside it.

// Removes the file and its companions, so a run starts on a fresh one.
inline void RemoveHistoryFile(const std::filesystem::path& file) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::path part = file;
        part += suffix;
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
    }
}

// What the file holds on disk: the file and its write-ahead log.
inline uintmax_t HistoryFileBytes(const std::filesystem::path& file) {
    uintmax_t total = 0;
    for (const char* suffix : {"", "-wal"}) {
        std::filesystem::path part = file;
        part += suffix;
        std::error_code ignored;
        const auto size = std::filesystem::file_size(part, ignored);
        total += ignored ? 0 : size;
    }
    return total;
}

}  // namespace tavrin
