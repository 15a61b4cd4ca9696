/*
 * Loads the station's settings from an INI file and writes them back group by group, changing only
 * the keys whose values differ. LoadSettingsFrom fills the fields through the Read methods and
 * ends with SealPlainPasswords, which needs what they found. The Save methods pass a group to
 * Replace, which sets the fields first because the key writers read them, and then has
 * WriteSection apply them to a fresh read of the file. Passwords are held both in the clear and
 * sealed; a save never writes the clear one.
 */
#include "config/settings.h"

#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "platform/atomic_file.h"
#include "platform/cp1251.h"
#include "platform/ini_file.h"
#include "platform/station_paths.h"

namespace tavrin {

// Keeps a period within 1 to 300 seconds: 0 gives 1, 500 gives 300.
int ClampPanelPeriod(int seconds) {
    return seconds <= 0 ? 1 : std::min(seconds, 300);
}

std::string DefaultMqttTopicPrefix() {
    // The buffer is zeroed and one byte is withheld from gethostname, so the name ends in a zero
    // even when it fills the space.
    char name[256] = {};
    // A host name can hold characters a topic must not; the fixed prefix is then used, for example
    // for a name with '+' in it.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0' ||
        !IsUsableTopicPrefix(std::string("tavrin/") + name)) {
        return "tavrin/station";
    }
    return std::string("tavrin/") + name;
}

bool IsUsableTopicPrefix(std::string_view prefix) {
    // The empty check comes first because front() on an empty view is undefined. '$' begins topics
    // that brokers keep for themselves.
    if (prefix.empty() || prefix.front() == '$' || !IsValidUtf8(prefix)) {
        return false;
    }
    // '+' and '#' are the MQTT wildcards. The explicit length 3 is needed to include the zero
    // byte, at which a plain literal would end.
    if (prefix.find_first_of(std::string_view("+#\0", 3)) != std::string_view::npos) {
        return false;
    }
    // A slash at either end or two in a row would make an empty topic level.
    return prefix.front() != '/' && prefix.back() != '/' &&
           prefix.find("//") == std::string_view::npos;
}

bool IsUsableMqttPort(int port) {
    return port >= 1 && port <= 65535;
}

// MQTT carries the keep alive in 16 bits, hence the upper bound; 0, which switches it off in the
// protocol, is refused.
bool IsUsableMqttKeepAlive(int seconds) {
    return seconds >= 5 && seconds <= 65535;
}

// The stored prefix stays empty when none is set, so the default follows the host name of the
// machine instead of being fixed in the file.
std::string MqttSettings::MqttTopicPrefix() const {
    return mqttTopicPrefix.empty() ? DefaultMqttTopicPrefix() : mqttTopicPrefix;
}

namespace {

constexpr std::string_view kCommon = "CommonSettings";
constexpr std::string_view kConnection = "ConnectionSettings";
constexpr std::string_view kPanel = "PanelSettings";
constexpr std::string_view kJournaling = "JournalingSettings";
constexpr std::string_view kMqtt = "MqttSettings";

std::string Indexed(std::string_view key, int index) {
    return std::string(key) + "_" + std::to_string(index);
}

int AsSwitch(int value) {
    return value != 0 ? 1 : 0;
}

std::string TrimBlanks(const std::string& s) {
    const char* blanks = " \t\r\n";
    size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return "";
    }
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// n for a key "Id_n" (any case, n written as the station writes it); -1 for any other key.
int IdKeyIndex(const std::string& key) {
    // At most 12 characters leave nine digits, so stoll below cannot overflow.
    if (key.size() < 4 || key.size() > 12 || (key[0] != 'I' && key[0] != 'i') ||
        (key[1] != 'D' && key[1] != 'd') || key[2] != '_') {
        return -1;
    }
    const std::string digits = key.substr(3);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    const long long index = std::stoll(digits);
    // Comparing with to_string refuses leading zeros: Id_01 would otherwise count as entry 1,
    // though ReadEntry looks for Id_1.
    return index <= INT32_MAX && digits == std::to_string(index) ? static_cast<int>(index) : -1;
}

std::string LowerAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return s;
}

// Puts `value` in place of the value of a raw "key=value" line of the file, its line end
// kept; false when the line is not the key's (the file changed since it was read).
bool ReplaceValue(std::string& line, const std::string& key, const std::string& value) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || LowerAscii(TrimBlanks(line.substr(0, eq))) != LowerAscii(key)) {
        return false;
    }
    // Only the text from the first to the last non-blank character after '=' is exchanged: "Phrase
    // = abc" ending in CR LF keeps the blank before the value and both line-end characters.
    const size_t valueStart = line.find_first_not_of(" \t\r\n", eq + 1);
    if (valueStart == std::string::npos) {
        return false;
    }
    const size_t valueEnd = line.find_last_not_of(" \t\r\n") + 1;
    line = line.substr(0, valueStart) + value + line.substr(valueEnd);
    return true;
}

bool IsUsableAddress(int id) {
    return id >= 1 && id <= 247 && id != 64;
}

// Writes a key only where the file does not give the value already (read with the reader's
// own default): a setting that did not change leaves its line, or its absence, as it was.
void Put(IniFile& file, std::string_view section, std::string_view key, int value, int fallback) {
    if (file.GetInt(section, key, fallback) != value) {
        file.SetInt(section, key, value);
    }
}

void Put(IniFile& file, std::string_view section, std::string_view key, const std::string& value) {
    if (file.GetString(section, key) != value) {
        file.SetString(section, key, value);
    }
}

// Rewrites one section of the file as it is on disk now, keeping everything else, and only
// when a key of it changed. A file that is there but cannot be read is left alone: writing
// would replace it with this one section and lose every other.
template <typename WriteKeys>
bool WriteSection(const std::filesystem::path& path, WriteKeys writeKeys) {
    IniFile file(path);
    std::error_code error;
    // A failed load of a file that does not exist is let through, so the first save can create it.
    if (!file.Load() && std::filesystem::exists(path, error)) {
        return false;
    }
    writeKeys(file);
    return !file.IsModified() || file.Save();
}

// Takes the new values of a group and writes them; on a failed write the old values come
// back, so memory and file never disagree.
template <typename Group, typename WriteKeys>
bool Replace(Group& group, const Group& values, const std::filesystem::path& path,
             WriteKeys writeKeys) {
    if (values == group) {
        return true;
    }
    const Group previous = group;
    // The writer lambdas read the fields of Settings, not values, so the group is set before the
    // file is written.
    group = values;
    if (!WriteSection(path, writeKeys)) {
        group = previous;
        return false;
    }
    return true;
}

}  // namespace

void Settings::LoadSettings() {
    LoadSettingsFrom(SettingsFilePath());
}

void Settings::LoadSettingsFrom(const std::filesystem::path& path) {
    filePath = path;
    IniFile file(path);
    file.Load();
    ReadCommon(file);
    ReadConnection(file);
    ReadPanel(file);
    ReadJournaling(file);
    ReadMqtt(file);
    restartRequired = false;
    // Last, since it uses the passwords and entry indices the readers have stored.
    SealPlainPasswords(file);
}

std::string FormatPlacement(const WindowPlacement& placement) {
    return std::to_string(placement.x) + ',' + std::to_string(placement.y) + ',' +
           std::to_string(placement.width) + ',' + std::to_string(placement.height) + ',' +
           (placement.maximized ? '1' : '0');
}

// Reads back what FormatPlacement writes, such as "10,20,800,600,1". Malformed text gives a
// default placement, never a partly filled one.
WindowPlacement ParsePlacement(std::string_view text) {
    int values[5] = {};
    size_t at = 0;
    for (int index = 0; index < 5; ++index) {
        // The fifth field takes the rest of the text, so a sixth value makes it "1,5", say, which
        // fails the full-length check below.
        const size_t end = index < 4 ? text.find(',', at) : text.size();
        if (end == std::string_view::npos) {
            return {};
        }
        const std::string_view field = text.substr(at, end - at);
        const auto [rest, error] =
            std::from_chars(field.data(), field.data() + field.size(), values[index]);
        // from_chars stops at the first character it cannot use; comparing rest with the end
        // refuses trailing text such as "800px".
        if (field.empty() || error != std::errc() || rest != field.data() + field.size()) {
            return {};
        }
        at = end + 1;
    }
    WindowPlacement placement{values[0], values[1], values[2], values[3], values[4] != 0};
    if (!placement.IsSet() || (values[4] != 0 && values[4] != 1)) {
        return {};
    }
    return placement;
}

void Settings::ReadCommon(const IniFile& file) {
    const CommonSettings defaults;
    panelOnStartup = file.GetInt(kCommon, "PanelOnStartup", defaults.panelOnStartup);
    openOnAlarm = file.GetInt(kCommon, "OpenOnAlarm", defaults.openOnAlarm);
    soundOnAlarm = file.GetInt(kCommon, "SoundOnAlarm", defaults.soundOnAlarm);
    exitOnClose = file.GetInt(kCommon, "ExitOnClose", defaults.exitOnClose);
    askOnClose = file.GetInt(kCommon, "AskOnClose", defaults.askOnClose);
    historyDays = file.GetInt(kCommon, "HistoryDays", defaults.historyDays);
    if (historyDays < 0) {
        historyDays = defaults.historyDays;
    }
    trendDeadBand = file.GetInt(kCommon, "TrendDeadBand", defaults.trendDeadBand);
    if (trendDeadBand < 0 || trendDeadBand > kMaxTrendDeadBand) {
        trendDeadBand = defaults.trendDeadBand;
    }
    framePlacement = ParsePlacement(file.GetString(kCommon, "FramePlacement", ""));
}

void Settings::ReadConnection(const IniFile& file) {
    const ConnectionSettings defaults;
    tcp = file.GetInt(kConnection, "Tcp", defaults.tcp);
    comPort = file.GetInt(kConnection, "Port", defaults.comPort);
    rate = file.GetInt(kConnection, "Rate", defaults.rate);
    if (rate < 1) {
        rate = 115200;
    }
    parity = file.GetInt(kConnection, "Parity", defaults.parity);
    stopBits = file.GetInt(kConnection, "StopBits", defaults.stopBits);
    passwordTimeout = file.GetInt(kConnection, "PwdTm", defaults.passwordTimeout);
    // Anything under 60, zero and negatives included, becomes 900, not 60.
    if (passwordTimeout < 60) {
        passwordTimeout = 900;
    }

    // An entry without an Id_ key reads as address 0 and is skipped, so only the entries
    // whose Id_ key is there are read: a huge Count costs nothing.
    const int count = file.GetInt(kConnection, "Count", 0);
    std::vector<int> present;
    for (const std::string& key : file.Keys(kConnection)) {
        const int index = IdKeyIndex(key);
        // Entries numbered Count or above are passed over: SaveConnectionSettings can lower Count
        // but leaves their keys in the file.
        if (index >= 0 && index < count) {
            present.push_back(index);
        }
    }
    // Sorting makes the lowest index win a shared address, wherever it stands in the file; unique
    // drops an index met twice, as with Id_3 and id_3.
    std::sort(present.begin(), present.end());
    present.erase(std::unique(present.begin(), present.end()), present.end());
    connections.clear();
    loadedIndices_.clear();
    duplicateConnections.clear();
    std::bitset<256> taken;
    // With Count=4, Id_0=5, Id_2=7 and Id_3=5, connections gets addresses 5 and 7, loadedIndices_
    // gets 0 and 2, and duplicateConnections gets {3, 5}.
    for (int i : present) {
        ControllerConnection entry = ReadEntry(file, i);
        if (!IsUsableAddress(entry.id)) {
            continue;
        }
        // Two entries for one address cannot both be polled (over TCP the line would not even
        // know where to send): the first one holds.
        if (taken[entry.id]) {
            duplicateConnections.push_back({i, entry.id});
            continue;
        }
        taken.set(entry.id);
        connections.push_back(std::move(entry));
        // Kept in step with connections, so SealPlainPasswords can find the key each phrase came
        // from after skipped entries have shifted the positions.
        loadedIndices_.push_back(i);
    }
}

ControllerConnection Settings::ReadEntry(const IniFile& file, int index) const {
    ControllerConnection entry;
    entry.id = static_cast<uint8_t>(file.GetInt(kConnection, Indexed("Id", index), 0) & 0xFF);
    entry.title = file.GetString(kConnection, Indexed("Title", index));
    // A protected value this user cannot open gives no password: the operator is asked.
    const std::string stored = file.GetString(kConnection, Indexed("Phrase", index));
    entry.phrase = protector_.Unprotect(stored).value_or("");
    // The sealed text is kept even when it could not be opened, so StoredPassword can write it
    // back unchanged.
    if (PasswordProtector::IsProtected(stored)) {
        entry.sealedPhrase = stored;
    }
    // Read as a signed number: an address above INT32_MAX stands in the file as a negative one,
    // and the cast brings its bits back.
    entry.ip = static_cast<uint32_t>(file.GetInt(kConnection, Indexed("Ip", index), 0));
    entry.port = static_cast<uint16_t>(file.GetInt(kConnection, Indexed("Port", index), 502));
    return entry;
}

// Works on the raw bytes of the file and swaps only the values on the lines where plain passwords
// were read; the other lines are copied as they are. It is all or nothing: unless every password
// is sealed and the file replaced, the sealed fields are emptied again and the plain passwords
// stay in use.
void Settings::SealPlainPasswords(const IniFile& file) {
    // A password read in the clear: the key it was read from, and where its sealed form goes.
    struct Plain {
        std::string key;
        // Both pointers lead into the settings, so connections must not change size while plain is
        // in use.
        const std::string* password;
        std::string* sealed;
    };
    std::map<size_t, Plain> plain;  // by the line each was read from
    const auto collect = [&](std::string_view section, std::string key, const std::string& password,
                             std::string& sealed) {
        // The password is also empty for a sealed value this user could not open; its line is left
        // alone.
        if (password.empty() || !sealed.empty()) {
            return;
        }
        if (auto line = file.KeyLine(section, key)) {
            plain.emplace(*line, Plain{std::move(key), &password, &sealed});
        }
    };
    for (size_t n = 0; n < connections.size(); ++n) {
        ControllerConnection& c = connections[n];
        collect(kConnection, Indexed("Phrase", loadedIndices_[n]), c.phrase, c.sealedPhrase);
    }
    collect(kMqtt, "Password", mqttPassword, sealedMqttPassword);
    if (plain.empty()) {
        return;
    }
    const std::filesystem::path& path = file.Path();
    std::ifstream in(path, std::ios::binary);
    bool failed = !in;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string sealedBytes;
    std::vector<std::string*> sealedNow;
    size_t start = 0;
    // number counts from 0 and must agree with the numbers KeyLine gave; ReplaceValue checks the
    // key on such a line again.
    for (size_t number = 0; start < bytes.size() && !failed; ++number) {
        size_t end = bytes.find('\n', start);
        // end goes past the newline, so each line carries its own line end, and a last line
        // without one is copied too.
        end = end == std::string::npos ? bytes.size() : end + 1;
        std::string line = bytes.substr(start, end - start);
        start = end;
        if (const auto at = plain.find(number); at != plain.end()) {
            const Plain& entry = at->second;
            const std::optional<std::string> sealed = protector_.Protect(*entry.password);
            failed = !sealed || !ReplaceValue(line, entry.key, *sealed);
            if (!failed) {
                *entry.sealed = *sealed;
                // Remembered so that the sealed field can be emptied again if a later line or the
                // file write fails.
                sealedNow.push_back(entry.sealed);
            }
        }
        sealedBytes += line;
    }
    // Every one sealed, or the file changed since it was read: then none.
    failed = failed || sealedNow.size() != plain.size();
    if (failed || !ReplaceFileAtomically(path.string(), sealedBytes, 0600)) {
        for (std::string* sealed : sealedNow) {
            sealed->clear();
        }
        // Static, so the notice is printed once per process, however often settings are loaded.
        static bool told = false;
        if (!told) {
            told = true;
            std::fprintf(stderr,
                         "TavrinMonitor: %s holds passwords in the clear and could not be "
                         "rewritten with them sealed\n",
                         path.c_str());
        }
    }
}

void Settings::ReadPanel(const IniFile& file) {
    const PanelSettings defaults;
    panelConfig = file.GetInt(kPanel, "Config", defaults.panelConfig);
    if (panelConfig < 0 || panelConfig > 7) {
        panelConfig = 0;
    }
    switchPeriod = ClampPanelPeriod(file.GetInt(kPanel, "SwitchPeriod", defaults.switchPeriod));
    alertSwitchPeriod =
        ClampPanelPeriod(file.GetInt(kPanel, "AlertSwitchPeriod", defaults.alertSwitchPeriod));
    showTlv = AsSwitch(file.GetInt(kPanel, "ShowTlv", defaults.showTlv));
}

void Settings::ReadJournaling(const IniFile& file) {
    recordingPath = TrimBlanks(file.GetString(kJournaling, "Path"));
    recordMeasurements = AsSwitch(file.GetInt(kJournaling, "Measurements", 0));
    recordJournals = AsSwitch(file.GetInt(kJournaling, "Journals", 0));
    recordThresholdJournals = AsSwitch(file.GetInt(kJournaling, "ThJournals", 0));
    recordMeasurementJournals = AsSwitch(file.GetInt(kJournaling, "MeJournals", 0));
}

void Settings::ReadMqtt(const IniFile& file) {
    const MqttSettings defaults;
    // The number as read and, when it is not usable, the text it was read from. A key
    // without a value is as good as none.
    const auto readNumber = [&](std::string_view key, int fallback, bool (*usable)(int),
                                std::string& unusableText) {
        // For Port=70000 the field holds 70000 and mqttPortText holds "70000"; for Port=1883 the
        // text is empty. An unusable number is kept here, not replaced by the default as an
        // unusable HistoryDays is.
        const std::string text = file.GetString(kMqtt, key);
        const int value = text.empty() ? fallback : file.GetInt(kMqtt, key, fallback);
        unusableText = usable(value) ? std::string() : text;
        return value;
    };
    mqttEnabled = AsSwitch(file.GetInt(kMqtt, "Enabled", defaults.mqttEnabled));
    mqttHost = TrimBlanks(file.GetString(kMqtt, "Host"));
    mqttPort = readNumber("Port", defaults.mqttPort, IsUsableMqttPort, mqttPortText);
    mqttTls = AsSwitch(file.GetInt(kMqtt, "Tls", defaults.mqttTls));
    mqttCaFile = TrimBlanks(file.GetString(kMqtt, "CaFile"));
    mqttUser = file.GetString(kMqtt, "User");
    // As with the controllers: a value this user cannot open gives no password.
    const std::string stored = file.GetString(kMqtt, "Password");
    mqttPassword = protector_.Unprotect(stored).value_or("");
    sealedMqttPassword = PasswordProtector::IsProtected(stored) ? stored : std::string();
    // A slash at the end would only add an empty level. Anything else a broker refuses is
    // kept as written: publishing refuses it and says so.
    std::string prefix = TrimBlanks(file.GetString(kMqtt, "TopicPrefix"));
    // "plant/hall//" becomes "plant/hall"; "/" becomes empty, and MqttTopicPrefix() then gives the
    // default.
    while (!prefix.empty() && prefix.back() == '/') {
        prefix.pop_back();
    }
    mqttTopicPrefix = prefix;
    mqttKeepAlive =
        readNumber("KeepAlive", defaults.mqttKeepAlive, IsUsableMqttKeepAlive, mqttKeepAliveText);
    mqttHomeAssistant = AsSwitch(file.GetInt(kMqtt, "HomeAssistant", defaults.mqttHomeAssistant));
}

bool Settings::IsConnectionIncomplete() const {
    // A serial line needs a port number above 0 and at least one controller; over TCP each
    // controller needs its own address and port instead.
    if (tcp == 0) {
        return !(comPort > 0 && !connections.empty());
    }
    return connections.empty() ||
           std::any_of(connections.begin(), connections.end(),
                       [](const ControllerConnection& c) { return c.ip == 0 || c.port == 0; });
}

bool Settings::SaveCommonSettings(const CommonSettings& values) {
    const CommonSettings defaults;
    // Naming the group makes *this bind to that base alone, so comparison, copy and rollback leave
    // the other groups untouched.
    return Replace<CommonSettings>(*this, values, filePath, [&](IniFile& file) {
        Put(file, kCommon, "PanelOnStartup", panelOnStartup, defaults.panelOnStartup);
        Put(file, kCommon, "OpenOnAlarm", openOnAlarm, defaults.openOnAlarm);
        Put(file, kCommon, "SoundOnAlarm", soundOnAlarm, defaults.soundOnAlarm);
        Put(file, kCommon, "ExitOnClose", exitOnClose, defaults.exitOnClose);
        Put(file, kCommon, "AskOnClose", askOnClose, defaults.askOnClose);
        Put(file, kCommon, "HistoryDays", historyDays, defaults.historyDays);
        Put(file, kCommon, "TrendDeadBand", trendDeadBand, defaults.trendDeadBand);
        // An unset placement leaves the stored one. Parsed placements are compared, so the same
        // numbers written differently do not count as a change.
        if (framePlacement.IsSet() &&
            ParsePlacement(file.GetString(kCommon, "FramePlacement")) != framePlacement) {
            file.SetString(kCommon, "FramePlacement", FormatPlacement(framePlacement));
        }
    });
}

bool Settings::SavePanelSettings(const PanelSettings& values) {
    const PanelSettings defaults;
    return Replace<PanelSettings>(*this, values, filePath, [&](IniFile& file) {
        Put(file, kPanel, "Config", panelConfig, defaults.panelConfig);
        Put(file, kPanel, "SwitchPeriod", switchPeriod, defaults.switchPeriod);
        Put(file, kPanel, "AlertSwitchPeriod", alertSwitchPeriod, defaults.alertSwitchPeriod);
        Put(file, kPanel, "ShowTlv", showTlv, defaults.showTlv);
    });
}

bool Settings::SaveJournalingSettings(const JournalingSettings& values) {
    // Replace also returns true for equal values, so without this return an unchanged save would
    // set restartRequired.
    if (values == Journaling()) {
        return true;
    }
    const bool saved = Replace<JournalingSettings>(*this, values, filePath, [&](IniFile& file) {
        Put(file, kJournaling, "Path", recordingPath);
        Put(file, kJournaling, "Measurements", recordMeasurements, 0);
        Put(file, kJournaling, "Journals", recordJournals, 0);
        Put(file, kJournaling, "ThJournals", recordThresholdJournals, 0);
        Put(file, kJournaling, "MeJournals", recordMeasurementJournals, 0);
    });
    // A failed save does not take back a restart that an earlier one called for.
    restartRequired = restartRequired || saved;
    return saved;
}

std::optional<std::string> Settings::StoredPassword(const std::string& plain,
                                                    const std::string& sealed) const {
    // Reuses the sealed text while it still opens to plain, so an unchanged password keeps its
    // line in the file. A sealed text that cannot be opened compares as empty: with plain empty
    // too it is kept, and a save by a user who cannot open it does not erase it.
    if (!sealed.empty() && protector_.Unprotect(sealed).value_or("") == plain) {
        return sealed;
    }
    // A sealed text that opens while plain is now empty ends here: the password was cleared, and
    // an empty value is stored.
    if (plain.empty()) {
        return std::string();
    }
    // Never in the clear: a password that cannot be sealed fails the save.
    return protector_.Protect(plain);
}

bool Settings::StoredPhrases(const std::vector<ControllerConnection>& entries,
                             std::vector<std::string>& stored) const {
    // stored runs parallel to entries. On failure it holds only the part done so far, so a caller
    // must not use it.
    stored.clear();
    for (const ControllerConnection& c : entries) {
        std::optional<std::string> phrase = StoredPassword(c.phrase, c.sealedPhrase);
        if (!phrase) {
            return false;
        }
        stored.push_back(std::move(*phrase));
    }
    return true;
}

bool Settings::SaveConnectionSettings(const ConnectionSettings& values) {
    if (values == Connection()) {
        return true;
    }
    std::vector<std::string> phrases;
    // Sealing comes before Replace, so a phrase that cannot be sealed stops the save with memory
    // and file both unchanged.
    if (!StoredPhrases(values.connections, phrases)) {
        return false;
    }
    const ConnectionSettings defaults;
    const bool saved = Replace<ConnectionSettings>(*this, values, filePath, [&](IniFile& file) {
        Put(file, kConnection, "Tcp", tcp, defaults.tcp);
        Put(file, kConnection, "Port", comPort, defaults.comPort);
        Put(file, kConnection, "Rate", rate, defaults.rate);
        Put(file, kConnection, "Parity", parity, defaults.parity);
        Put(file, kConnection, "StopBits", stopBits, defaults.stopBits);
        Put(file, kConnection, "PwdTm", passwordTimeout, defaults.passwordTimeout);
        Put(file, kConnection, "Count", static_cast<int>(connections.size()), 0);
        // The entries are numbered from 0 in list order, whichever entry of the file each
        // was read from: a key already holding its entry's value stays as it is.
        for (size_t n = 0; n < connections.size(); ++n) {
            const ControllerConnection& c = connections[n];
            int i = static_cast<int>(n);
            Put(file, kConnection, Indexed("Id", i), c.id, 0);
            Put(file, kConnection, Indexed("Title", i), c.title);
            Put(file, kConnection, Indexed("Phrase", i), phrases[n]);
            // The signed form matches what ReadEntry reads: 3232235521 is written as -1062731775.
            Put(file, kConnection, Indexed("Ip", i), static_cast<int32_t>(c.ip), 0);
            Put(file, kConnection, Indexed("Port", i), c.port, 502);
        }
    });
    // connections now equals values.connections, and phrases has one item for each. Keeping the
    // stored forms lets the next save reuse them instead of sealing again.
    if (saved) {
        for (size_t n = 0; n < connections.size(); ++n) {
            connections[n].sealedPhrase = phrases[n];
        }
    }
    restartRequired = restartRequired || saved;
    return saved;
}

bool Settings::SaveMqttSettings(const MqttSettings& values) {
    if (values == Mqtt()) {
        return true;
    }
    const std::optional<std::string> password =
        StoredPassword(values.mqttPassword, values.sealedMqttPassword);
    if (!password) {
        return false;
    }
    const bool saved = Replace<MqttSettings>(*this, values, filePath, [&](IniFile& file) {
        const MqttSettings defaults;
        Put(file, kMqtt, "Enabled", mqttEnabled, defaults.mqttEnabled);
        Put(file, kMqtt, "Host", mqttHost);
        Put(file, kMqtt, "Port", mqttPort, defaults.mqttPort);
        Put(file, kMqtt, "Tls", mqttTls, defaults.mqttTls);
        Put(file, kMqtt, "CaFile", mqttCaFile);
        Put(file, kMqtt, "User", mqttUser);
        Put(file, kMqtt, "Password", *password);
        Put(file, kMqtt, "TopicPrefix", mqttTopicPrefix);
        Put(file, kMqtt, "KeepAlive", mqttKeepAlive, defaults.mqttKeepAlive);
        Put(file, kMqtt, "HomeAssistant", mqttHomeAssistant, defaults.mqttHomeAssistant);
    });
    if (saved) {
        // Must follow the stored text, or the next save would compare the password with the
        // previous sealed form.
        sealedMqttPassword = *password;
        // The file now holds the numbers as saved.
        mqttPortText.clear();
        mqttKeepAliveText.clear();
    }
    // Unlike the connection and journaling settings, a change saved here does not set
    // restartRequired.
    return saved;
}

}  // namespace tavrin
