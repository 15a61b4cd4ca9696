#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavrin {

// An INI file with the semantics of the Windows private-profile functions the settings file
// was made for: sections and keys match without regard to case, the first of duplicate
// keys wins, a missing key gives the caller's default, and writing a key keeps every other
// section, key and comment as it was.
//
// On disk the file is Windows-1251 (what a Windows station writes). It is read as UTF-8
// when its bytes are valid UTF-8 (a byte-order mark is dropped), as Windows-1251 otherwise.
// Saving writes a temporary file beside it and renames it over the old one, so a crash
// never leaves half a file; the file is created readable by its owner only.
class IniFile {
public:
    explicit IniFile(std::filesystem::path path) : path_(std::move(path)) {}

    // Reads the file; a missing or unreadable file (or one that is not a regular file) reads
    // as empty and false is returned.
    bool Load();
    bool Save() const;

    // Value as text: white space around it and one pair of enclosing quotes removed, at most
    // 511 characters (the size of the buffer a Windows station reads into).
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view fallback = "") const;
    // Optional sign and leading decimal digits; no digits gives 0, a missing key the
    // fallback. Digits beyond 32 bits wrap, as the Windows reader does.
    int32_t GetInt(std::string_view section, std::string_view key, int32_t fallback) const;

    void SetString(std::string_view section, std::string_view key, std::string_view value);
    void SetInt(std::string_view section, std::string_view key, int32_t value);

    // Key names of a section in file order (empty when the section is missing).
    std::vector<std::string> Keys(std::string_view section) const;
    // The line the key's value is read from, counted from 0 with the file split at its line
    // feeds; nullopt when the key is missing. For changing that line in the file's own bytes.
    std::optional<size_t> KeyLine(std::string_view section, std::string_view key) const;

    const std::filesystem::path& Path() const { return path_; }

    // The parsed text, for tests and for building a file in memory.
    void SetText(std::string_view utf8);
    std::string Text() const;

private:
    struct Range {
        size_t header;  // line of "[section]"
        size_t end;     // one past the section's last line
    };
    // Where each section and each of its keys is, by lower-case name (the first of
    // duplicates), so that a lookup does not scan the file: a settings file with many
    // entries is read in time proportional to its size.
    struct Section {
        Range range;
        std::unordered_map<std::string, size_t> keys;  // line of each key
    };
    const Section* FindSection(std::string_view section) const;
    bool FindKey(const Section& section, std::string_view key, size_t& line,
                 std::string& value) const;
    void BuildIndex() const;

    std::filesystem::path path_;
    std::vector<std::string> lines_;  // UTF-8, without line ends
    std::string lineEnd_ = "\r\n";
    mutable std::unordered_map<std::string, Section> index_;
    mutable bool indexed_ = false;
};

}  // namespace tavrin
