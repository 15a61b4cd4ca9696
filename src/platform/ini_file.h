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
// Saving writes back the bytes of every line the station did not change exactly as they were
// read (line ends and bytes Windows-1251 leaves undefined included), and writes the lines it
// changed in the file's own encoding, so that a file never turns from one encoding into the
// other. It writes a temporary file beside it and renames it over the old one, so a crash
// never leaves half a file; the file is created readable by its owner only.
class IniFile {
public:
    explicit IniFile(std::filesystem::path path) : path_(std::move(path)) {}

    // Reads the file; a missing or unreadable file (or one that is not a regular file) reads
    // as empty and false is returned.
    bool Load();
    // False, the file untouched, when it could not be written, or when a changed line cannot
    // be written in the file's encoding so that it reads back the same (a character
    // Windows-1251 lacks in a Windows-1251 file).
    bool Save() const;
    // True once a key was written with a value other than the one the file held, or the
    // text was set: false after loading.
    bool IsModified() const { return modified_; }

    // Value as text: white space around it and one pair of enclosing quotes removed, at most
    // 511 characters (the size of the buffer a Windows station reads into).
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view fallback = "") const;
    // Optional sign and leading decimal digits; no digits gives 0, a missing key the
    // fallback. Digits beyond 32 bits wrap, as the Windows reader does.
    int32_t GetInt(std::string_view section, std::string_view key, int32_t fallback) const;

    // A value the key holds already, written as it would be written, leaves its line as it
    // is (its spelling of the key and blanks included).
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
    // One line of the file. While the station has not changed it, the bytes it was read from
    // are what is written back.
    struct Line {
        std::string text;   // UTF-8, without the line end
        std::string bytes;  // as read, without the line end; meaningful while kept
        std::string end;    // "\r\n", "\n", or "" for a last line without one
        bool kept = false;
    };
    // What the lines read from the file are in: kAscii when nothing tells (plain ASCII reads
    // the same either way).
    enum class Encoding { kAscii, kUtf8, kCp1251 };
    // How the changed lines are written, and whether the file starts with a byte-order mark.
    struct Form {
        bool utf8;
        bool bom;
    };

    static std::vector<Line> SplitLines(std::string_view bytes, bool cp1251);
    std::vector<Form> FormsToTry() const;
    std::string Serialise(Form form) const;
    bool ReadsBackTheSame(std::string_view bytes) const;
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
    std::vector<Line> lines_;
    std::string lineEnd_ = "\r\n";  // of the lines the station adds
    Encoding encoding_ = Encoding::kAscii;
    bool bom_ = false;
    bool modified_ = false;
    mutable std::unordered_map<std::string, Section> index_;
    mutable bool indexed_ = false;
};

}  // namespace tavrin
