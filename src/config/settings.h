#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/password_protector.h"

namespace tavrin {

class IniFile;

// One configured controller.
struct ControllerConnection {
    uint8_t id = 0;       // Modbus address 1..247, never 64
    std::string title;    // display name (UTF-8)
    std::string phrase;   // access password, at most 8 characters (UTF-8, plain in memory)
    uint32_t ip = 0;      // IPv4, first octet most significant (TCP only)
    uint16_t port = 502;  // TCP only
    // The sealed form phrase was loaded from (empty for a plain or new one). While phrase is
    // still what it opens to, it is written back byte for byte: a value another user sealed
    // opens to "" here, and saving an unrelated change must not erase it.
    std::string sealedPhrase{};

    // sealedPhrase is bookkeeping of the store, not a setting of its own.
    bool operator==(const ControllerConnection& other) const {
        return id == other.id && title == other.title && phrase == other.phrase && ip == other.ip &&
               port == other.port;
    }
};

// Where a window was and how big, in screen pixels, and whether it was maximised (then the
// rectangle is the one it goes back to). Unset (no width or height): the window's default.
struct WindowPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;

    bool IsSet() const { return width > 0 && height > 0; }
    bool operator==(const WindowPlacement&) const = default;
};

// "x,y,width,height,maximised" as the settings file keeps it; anything else reads as unset.
std::string FormatPlacement(const WindowPlacement& placement);
WindowPlacement ParsePlacement(std::string_view text);

// The largest trend dead band a settings file may give: 10 % of a sensor's range.
inline constexpr int kMaxTrendDeadBand = 100;

// [CommonSettings]
struct CommonSettings {
    int panelOnStartup = 0;
    int openOnAlarm = 1;
    int soundOnAlarm = 1;
    int exitOnClose = 0;
    int askOnClose = 1;
    // Days the station journal keeps its entries; 0 keeps them for ever.
    int historyDays = 365;
    // How far a sensor's reading must move before trends store it again, in tenths of a
    // percent of its measuring range (0..100); a sensor without a range uses its unit's step.
    int trendDeadBand = 5;
    // The main window's place, kept across the panel, the tray and restarts.
    WindowPlacement framePlacement;

    bool operator==(const CommonSettings&) const = default;
};

// [ConnectionSettings]
struct ConnectionSettings {
    int tcp = 0;
    int comPort = 0;
    int rate = 115200;
    int parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int stopBits = 2;  // 0 one, 1 one and a half, 2 two
    int passwordTimeout = 900;
    std::vector<ControllerConnection> connections;

    bool operator==(const ConnectionSettings&) const = default;
};

// [PanelSettings]
struct PanelSettings {
    int panelConfig = 0;
    int switchPeriod = 5;
    int alertSwitchPeriod = 1;
    int showTlv = 1;

    bool operator==(const PanelSettings&) const = default;
};

// A page period in seconds as the panel uses it: 1..300.
int ClampPanelPeriod(int seconds);

// [JournalingSettings]
struct JournalingSettings {
    std::string recordingPath;
    int recordMeasurements = 0;
    int recordJournals = 0;
    int recordThresholdJournals = 0;
    int recordMeasurementJournals = 0;

    bool operator==(const JournalingSettings&) const = default;
};

// [MqttSettings]: publishing to a broker. The password is plain in memory and sealed in the
// file like the controller passwords. Port, prefix and keep-alive are kept as the file gives
// them, usable or not: publishing refuses to start on one a broker cannot take and says
// which (a default put in its place would publish somewhere nobody asked for).
struct MqttSettings {
    int mqttEnabled = 0;
    std::string mqttHost;
    int mqttPort = 1883;  // usable: IsUsableMqttPort
    int mqttTls = 0;
    std::string mqttCaFile;  // empty: the system's certificate authorities
    std::string mqttUser;
    std::string mqttPassword;
    // As stored; empty means DefaultMqttTopicPrefix(). Usable: IsUsableTopicPrefix.
    std::string mqttTopicPrefix;
    int mqttKeepAlive = 30;  // seconds; usable: IsUsableMqttKeepAlive
    int mqttHomeAssistant = 0;
    // The sealed form the password was loaded from, kept as ControllerConnection keeps its
    // phrase's: bookkeeping of the store, not a setting.
    std::string sealedMqttPassword{};
    // Port and KeepAlive as the file wrote them when they give no usable number, so that the
    // refusal names what the operator wrote ("broker" rather than the 0 it reads as); empty
    // otherwise. Bookkeeping too.
    std::string mqttPortText{};
    std::string mqttKeepAliveText{};

    bool operator==(const MqttSettings& other) const {
        return mqttEnabled == other.mqttEnabled && mqttHost == other.mqttHost &&
               mqttPort == other.mqttPort && mqttTls == other.mqttTls &&
               mqttCaFile == other.mqttCaFile && mqttUser == other.mqttUser &&
               mqttPassword == other.mqttPassword && mqttTopicPrefix == other.mqttTopicPrefix &&
               mqttKeepAlive == other.mqttKeepAlive && mqttHomeAssistant == other.mqttHomeAssistant;
    }
    // The prefix the topics are published under: the stored one, or the default.
    std::string MqttTopicPrefix() const;
};

// "tavrin/" and this machine's host name ("tavrin/station" when it has none).
std::string DefaultMqttTopicPrefix();
// A prefix a broker takes for publishing: UTF-8 without NUL or the wildcards "+" and "#",
// not starting with "$" (kept for the broker's own topics), with no empty level.
bool IsUsableTopicPrefix(std::string_view prefix);
// A TCP port: 1..65535.
bool IsUsableMqttPort(int port);
// 5..65535 s: the library takes no keep-alive below 5 s, MQTT none above 16 bits, and 0
// would leave a dead station unnoticed.
bool IsUsableMqttKeepAlive(int seconds);

// The station's configuration, mirrored from the settings file. Each group is a base so
// that every value reads as settings.field and each dialog edits a copy of its own group.
class Settings : public CommonSettings,
                 public ConnectionSettings,
                 public PanelSettings,
                 public JournalingSettings,
                 public MqttSettings {
public:
    Settings() = default;
    explicit Settings(PasswordProtector protector) : protector_(std::move(protector)) {}

    std::filesystem::path filePath;
    bool restartRequired = false;

    // An entry of the file's connection list left out because an earlier entry has its address.
    struct DuplicateConnection {
        int entry = 0;  // n of its Id_n key
        uint8_t id = 0;
    };
    // Filled by loading; the station says so once. At most one entry per address is loaded,
    // so a hand-made file cannot give more controllers than a line can address.
    std::vector<DuplicateConnection> duplicateConnections;

    // Reads the settings file beside the program (or in the station directory).
    void LoadSettings();
    // Reads the given file; for tests and tools.
    void LoadSettingsFrom(const std::filesystem::path& path);

    bool IsConnectionIncomplete() const;

    // Each takes a complete group, writes only its own section and only when something
    // changed. The connection and recording changes take effect after a restart. False when
    // the file could not be written: the values stay as they were.
    bool SaveCommonSettings(const CommonSettings& values);
    bool SavePanelSettings(const PanelSettings& values);
    bool SaveJournalingSettings(const JournalingSettings& values);
    bool SaveConnectionSettings(const ConnectionSettings& values);
    // Takes effect when the publisher is started again with the new values; no restart.
    bool SaveMqttSettings(const MqttSettings& values);

    const CommonSettings& Common() const { return *this; }
    const ConnectionSettings& Connection() const { return *this; }
    const PanelSettings& Panel() const { return *this; }
    const JournalingSettings& Journaling() const { return *this; }
    const MqttSettings& Mqtt() const { return *this; }

private:
    void ReadCommon(const IniFile& file);
    void ReadConnection(const IniFile& file);
    void ReadPanel(const IniFile& file);
    void ReadJournaling(const IniFile& file);
    void ReadMqtt(const IniFile& file);
    // Seals the plain passwords of the file just read (controllers' and the broker's) in
    // place, on the lines they were read from, and makes it private to its owner; every
    // other byte stays as it was.
    void SealPlainPasswords(const IniFile& file);
    ControllerConnection ReadEntry(const IniFile& file, int index) const;
    // The stored form of each entry's phrase; false when one could not be sealed.
    bool StoredPhrases(const std::vector<ControllerConnection>& entries,
                       std::vector<std::string>& stored) const;
    // The form a password is written in: its sealed form while that still opens to it,
    // empty for none, otherwise freshly sealed; nullopt when it cannot be sealed.
    std::optional<std::string> StoredPassword(const std::string& plain,
                                              const std::string& sealed) const;

    PasswordProtector protector_;
    std::vector<int> loadedIndices_;  // the file's entry number of each connection loaded
};

}  // namespace tavrin
