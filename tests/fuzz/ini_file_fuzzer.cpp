// Feeds arbitrary bytes as a settings file to IniFile and to the settings loader. Besides
// memory safety it checks what callers rely on: a key written reads back as written, every
// other line of the file stays as it was, both in memory and after a save and a reload, a
// refused save leaves the file alone, and loading gives values within their limits that read
// the same again, every password sealed.
//
// The input is the file, with a zero byte followed by n standing for the n-th of the
// fragments below, so that sections and keys the station reads turn up early. The first
// byte chooses the section, key and value written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "platform/cp1251.h"
#include "platform/ini_file.h"
#include "platform/password_protector.h"

namespace {

constexpr std::string_view kFragments[] = {
    std::string_view("\0", 1),
    "\r\n",
    "\n",
    "\r",
    "[ConnectionSettings]",
    "[CommonSettings]",
    "[PanelSettings]",
    "[JournalingSettings]",
    "[connectionsettings]",
    "Count=",
    "Id_0=",
    "Id_1=",
    "Title_0=",
    "Phrase_0=",
    "Phrase_1=",
    "Ip_0=",
    "Port_0=",
    "Tcp=",
    "Port=",
    "Rate=",
    "PwdTm=",
    "Config=",
    "SwitchPeriod=",
    "ShowTlv=",
    "Path=",
    "Measurements=",
    "; ",
    "\xEF\xBB\xBF",
    "=",
    "\"",
    " ",
    "2147483648",
    "-1",
    "64",
    "1234",
    "\xCA\xEE\xF2\xE5\xEB",      // Windows-1251 letters
    "\xD0\x9A\xD0\xBE\xD1\x82",  // the same in UTF-8
};

constexpr std::string_view kSections[] = {"ConnectionSettings", "connectionSETTINGS", "Other",
                                          "Раздел"};
constexpr std::string_view kKeys[] = {"Phrase_0", "phrase_0", "Count", "Ключ"};
const std::string kValues[] = {
    "",
    "1234",
    "  'quoted'  ",
    "a\r\nforged=1",
    "Котельная №2",
    "Вё",  // its Windows-1251 bytes are well-formed UTF-8 too
    std::string(600, 'x'),
    "\xEF\xBB\xBF",
};

const std::filesystem::path& Directory() {
    static const struct Dir {
        Dir() {
            // In memory where there is such a place: every save ends in an fsync.
            std::error_code error;
            const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                                   ? std::filesystem::path("/dev/shm")
                                                   : std::filesystem::temp_directory_path();
            std::string pattern = (base / "tavrin-ini-fuzz-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr) {
                std::abort();
            }
            path = pattern;
        }
        ~Dir() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::filesystem::path path;
    } dir;
    return dir.path;
}

std::string Expand(const uint8_t* data, size_t size) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && i + 1 < size) {
            bytes += kFragments[data[++i] % std::size(kFragments)];
        } else {
            bytes += static_cast<char>(data[i]);
        }
    }
    return bytes;
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The lines of a text as the reader splits it.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// Aborts with the broken invariant named, so that a finding explains itself.
#define REQUIRE(condition)                                                                     \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: %s does not hold\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

// What reading gives back for a written value: line breaks became spaces, blanks around it
// and one pair of enclosing quotes go, at most 511 characters remain.
std::string ReadBack(std::string value) {
    for (char& c : value) {
        c = c == '\r' || c == '\n' ? ' ' : c;
    }
    const size_t first = value.find_first_not_of(" \t");
    value = first == std::string::npos
                ? std::string()
                : value.substr(first, value.find_last_not_of(" \t") - first + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return tavrin::Utf8Prefix(value, 511);
}

// The lines after writing `entry` into `section` are the lines before with that one line
// replaced, or inserted, or appended under a new header (after a blank line when needed).
void CheckOnlyTheEntryChanged(const std::vector<std::string>& before,
                              const std::vector<std::string>& after, std::string_view section,
                              const std::string& entry) {
    size_t i = 0;
    while (i < before.size() && i < after.size() && before[i] == after[i]) {
        ++i;
    }
    const auto tailsEqual = [&](size_t fromBefore, size_t fromAfter) {
        return std::equal(before.begin() + static_cast<std::ptrdiff_t>(fromBefore), before.end(),
                          after.begin() + static_cast<std::ptrdiff_t>(fromAfter), after.end());
    };
    const std::string header = "[" + std::string(section) + "]";
    if (after.size() == before.size()) {
        REQUIRE(i == before.size() || (after[i] == entry && tailsEqual(i + 1, i + 1)));
    } else if (after.size() == before.size() + 1) {
        REQUIRE(after[i] == entry && tailsEqual(i, i + 1));
    } else if (after.size() == before.size() + 2) {
        REQUIRE(i == before.size() && after[i] == header && after[i + 1] == entry);
    } else {
        REQUIRE(after.size() == before.size() + 3 && i == before.size() && after[i].empty() &&
                after[i + 1] == header && after[i + 2] == entry);
    }
}

void CheckIniFile(const std::filesystem::path& path, uint8_t choice) {
    tavrin::IniFile file(path);
    REQUIRE(file.Load());
    for (std::string_view section : kSections) {
        for (const std::string& key : file.Keys(section)) {
            // A value never holds a line break: the fallback shows a key listed but not found.
            REQUIRE(file.GetString(section, key, "\n") != "\n");
        }
        for (std::string_view key : kKeys) {
            (void)file.GetInt(section, key, 0);
        }
    }

    const std::string_view section = kSections[choice % std::size(kSections)];
    const std::string_view key = kKeys[(choice / 4) % std::size(kKeys)];
    const std::string& value = kValues[(choice / 16) % std::size(kValues)];
    const std::vector<std::string> before = Lines(file.Text());
    file.SetString(section, key, value);
    const std::string expected = ReadBack(value);
    REQUIRE(file.GetString(section, key) == expected);
    std::string entry = std::string(key) + "=" + value;
    for (char& c : entry) {
        c = c == '\r' || c == '\n' ? ' ' : c;
    }
    const std::vector<std::string> after = Lines(file.Text());
    CheckOnlyTheEntryChanged(before, after, section, entry);

    // A save is refused only where the changed line cannot be written in the file's own
    // encoding (Windows-1251 lines kept), and then leaves the file as it was. A file saved with
    // nothing changed is the file read, byte for byte.
    const std::string original = ReadBytes(path);
    if (!file.Save()) {
        std::string_view body = original;
        if (body.starts_with("\xEF\xBB\xBF")) {
            body.remove_prefix(3);
        }
        REQUIRE(!tavrin::IsValidUtf8(body));
        REQUIRE(ReadBytes(path) == original);
        return;
    }
    if (!file.IsModified()) {
        REQUIRE(ReadBytes(path) == original);
    }
    tavrin::IniFile reread(path);
    REQUIRE(reread.Load());
    REQUIRE(reread.GetString(section, key) == expected);
    REQUIRE(Lines(reread.Text()) == after);
}

void CheckSettings(const std::filesystem::path& path) {
    tavrin::Settings settings(tavrin::PasswordProtector(Directory() / "keys"));
    settings.LoadSettingsFrom(path);
    REQUIRE(settings.rate >= 1 && settings.passwordTimeout >= 60);
    REQUIRE(settings.panelConfig >= 0 && settings.panelConfig <= 7);
    REQUIRE(settings.switchPeriod >= 1 && settings.switchPeriod <= 300);
    REQUIRE(settings.alertSwitchPeriod >= 1 && settings.alertSwitchPeriod <= 300);
    for (int flag : {settings.showTlv, settings.recordMeasurements, settings.recordJournals,
                     settings.recordThresholdJournals, settings.recordMeasurementJournals}) {
        REQUIRE(flag == 0 || flag == 1);
    }
    for (const tavrin::ControllerConnection& c : settings.connections) {
        REQUIRE(c.id >= 1 && c.id <= 247 && c.id != 64);
        // The file is writable here: a password read in the clear has been sealed in it.
        REQUIRE(c.phrase.empty() || !c.sealedPhrase.empty());
    }

    // Sealing in place changes nothing that is read, and leaves nothing to seal.
    const std::string sealed = ReadBytes(path);
    tavrin::Settings again(tavrin::PasswordProtector(Directory() / "keys"));
    again.LoadSettingsFrom(path);
    REQUIRE(again.Common() == settings.Common() && again.Connection() == settings.Connection() &&
            again.Panel() == settings.Panel() && again.Journaling() == settings.Journaling());
    REQUIRE(ReadBytes(path) == sealed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string bytes = Expand(data + 1, size - 1);
    const std::filesystem::path path = Directory() / "TavrinMonitorSettings.ini";

    WriteBytes(path, bytes);
    CheckSettings(path);
    WriteBytes(path, bytes);
    CheckIniFile(path, data[0]);
    return 0;
}
