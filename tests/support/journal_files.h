#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace tavrin::test {

// The station journal's table and indexes as the first version of the file had them, for
// tests that open an old file.
inline constexpr const char* kFirstJournalLayout =
    "CREATE TABLE entries(id INTEGER PRIMARY KEY, time INTEGER NOT NULL, kind INTEGER NOT "
    "NULL, event INTEGER NOT NULL, address INTEGER NOT NULL DEFAULT 0, title TEXT NOT NULL "
    "DEFAULT '', alarm_type INTEGER NOT NULL DEFAULT 0, device_kind INTEGER NOT NULL "
    "DEFAULT 0, device INTEGER NOT NULL DEFAULT 0, text TEXT NOT NULL DEFAULT '', user "
    "TEXT NOT NULL DEFAULT '', origin INTEGER NOT NULL DEFAULT 0, gone INTEGER, acked "
    "INTEGER NOT NULL DEFAULT 0, ack_time INTEGER, ack_user TEXT);"
    "CREATE INDEX entries_time ON entries(time);"
    "CREATE INDEX entries_address_time ON entries(address, time);"
    "CREATE INDEX entries_unacked ON entries(id) WHERE event = 1 AND acked = 0;";

// Overwrites one page in the middle of a stopped file with noise, as a failing disk does.
inline void DamagePage(const std::filesystem::path& file, int page) {
    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(int64_t{page} * 4096);
    out.write(noise.data(), static_cast<std::streamsize>(noise.size()));
}

}  // namespace tavrin::test
