#include "publish/station_client_id.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace tavrin {

namespace {

constexpr size_t kMaxClientId = 23;
constexpr std::string_view kLead = "tavrin-";
constexpr size_t kHashDigits = 8;

// One directory gives one text however it is written: relative or absolute, with or without
// a slash at the end, through a link or not (as far as it exists).
std::string DirectoryText(const std::filesystem::path& directory) {
    std::error_code error;
    std::filesystem::path same = std::filesystem::weakly_canonical(directory, error);
    if (error) {
        same = directory.lexically_normal();
    }
    if (!same.has_filename() && same.has_relative_path()) {
        same = same.parent_path();
    }
    return same.string();
}

uint32_t Fnv1a(std::string_view bytes, uint32_t hash = 2166136261u) {
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return hash;
}

}  // namespace

std::string StationClientId(std::string_view hostName,
                            const std::filesystem::path& stationDirectory) {
    std::string host;
    for (const char c : hostName) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-') {
            host += c;
        }
    }
    host.resize(std::min(host.size(), kMaxClientId - kLead.size() - 1 - kHashDigits));
    // NUL cannot be in a host name: "ab" + "/c" and "a" + "b/c" stay apart.
    const uint32_t hash =
        Fnv1a(DirectoryText(stationDirectory), Fnv1a(std::string_view("\0", 1), Fnv1a(hostName)));
    char digits[kHashDigits + 1];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(hash));
    return std::string(kLead) + (host.empty() ? "" : host + "-") + digits;
}

std::string StationClientId(const std::filesystem::path& stationDirectory) {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        name[0] = '\0';
    }
    return StationClientId(name, stationDirectory);
}

}  // namespace tavrin
