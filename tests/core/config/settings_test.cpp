/*
 * Drives Settings through real files: a test writes exact bytes, loads them, and compares either
 * the fields or the bytes left on disk. The saving tests take a copy of one group through Common,
 * Connection, Panel, Journaling or Mqtt, usually change it, and hand it to the matching Save call.
 * Where a saved value matters, a second Settings reads the file again, since the first would still
 * hold the value in memory. That second object has to use the same key directory, "keys", or
 * sealed passwords do not open. GoogleTest builds a new fixture for each test, so neither files
 * nor keys carry over.
 */
#include "config/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "settings_fixture.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

// The documented defaults, written out: a file that says nothing must give exactly these,
// whatever the structs' initialisers happen to say.
TEST_F(SettingsTest, AFileWithoutTheKeysGivesTheDocumentedDefaults) {
    // The pointer to member lets one table cover fields of the same type, so a new int setting
    // needs one more row here. The key name is used only in the failure message.
    struct Default {
        const char* key;
        int Settings::*field;
        int expected;
    };
    const Default defaults[] = {
        {"PanelOnStartup", &Settings::panelOnStartup, 0},
        {"OpenOnAlarm", &Settings::openOnAlarm, 1},
        {"SoundOnAlarm", &Settings::soundOnAlarm, 1},
        {"ExitOnClose", &Settings::exitOnClose, 0},
        {"AskOnClose", &Settings::askOnClose, 1},
        {"HistoryDays", &Settings::historyDays, 365},
        {"TrendDeadBand", &Settings::trendDeadBand, 5},
        {"Tcp", &Settings::tcp, 0},
        {"Port", &Settings::comPort, 0},
        {"Rate", &Settings::rate, 115200},
        {"Parity", &Settings::parity, 0},
        {"StopBits", &Settings::stopBits, 2},
        {"PwdTm", &Settings::passwordTimeout, 900},
        {"Config", &Settings::panelConfig, 0},
        {"SwitchPeriod", &Settings::switchPeriod, 5},
        {"AlertSwitchPeriod", &Settings::alertSwitchPeriod, 1},
        {"ShowTlv", &Settings::showTlv, 1},
        {"Measurements", &Settings::recordMeasurements, 0},
        {"Journals", &Settings::recordJournals, 0},
        {"ThJournals", &Settings::recordThresholdJournals, 0},
        {"MeJournals", &Settings::recordMeasurementJournals, 0},
    };
    // With exists false the bytes are ignored and no file is written for that row.
    struct File {
        const char* what;
        bool exists;
        std::string bytes;
    };
    const File files[] = {
        {"missing file", false, ""},
        {"empty file", true, ""},
        {"sections without keys", true,
         "[CommonSettings]\r\n[ConnectionSettings]\r\n[PanelSettings]\r\n"
         "[JournalingSettings]\r\n"},
    };
    for (const auto& [what, exists, bytes] : files) {
        // Built by hand because Load writes path_ first, which would leave no way to test a
        // missing file.
        Settings settings(PasswordProtector(dir_ / "keys"));
        if (exists) {
            test::WriteFile(path_, bytes);
            settings.LoadSettingsFrom(path_);
        } else {
            // A name that no row writes, so the result does not depend on the order of the table.
            settings.LoadSettingsFrom(dir_ / "none.ini");
        }
        for (const Default& d : defaults) {
            EXPECT_EQ(settings.*d.field, d.expected) << what << ": " << d.key;
        }
        EXPECT_EQ(settings.recordingPath, "") << what;
        EXPECT_TRUE(settings.connections.empty()) << what;
        EXPECT_FALSE(settings.restartRequired) << what;
        // With nothing configured the link is serial with port 0 and the list is empty, and either
        // of the last two makes it incomplete.
        EXPECT_TRUE(settings.IsConnectionIncomplete()) << what;
    }
}

// An entry that gives only its address takes the documented defaults for the rest.
TEST_F(SettingsTest, AnEntryWithOnlyAnAddressGetsTheDocumentedDefaults) {
    // Id_0 has to be a usable address for the entry to be kept at all; an entry with address 0 is
    // dropped, as ConnectionListRules shows.
    Settings settings = Load("[ConnectionSettings]\r\nCount=1\r\nId_0=37\r\n");
    ASSERT_EQ(settings.connections.size(), 1u);
    const ControllerConnection& entry = settings.connections[0];
    EXPECT_EQ(entry.id, 37);
    EXPECT_EQ(entry.title, "");
    EXPECT_EQ(entry.phrase, "");
    EXPECT_EQ(entry.ip, 0u);
    EXPECT_EQ(entry.port, 502);
}

// Pins how each key treats a value it cannot use, and the rules differ. Rate, PwdTm and Config go
// back to their default, so Config=9 gives 0 and not 7. The two periods are clamped to 1..300, so
// 1000 gives 300. ShowTlv and Measurements turn a nonzero number into 1, while ExitOnClose keeps
// its 3.
TEST_F(SettingsTest, LoadTimeCorrections) {
    struct Case {
        std::string section, key, value;
        int Settings::*field;
        int expected;
    };
    // Rows come in pairs around a limit where there is one: PwdTm 60 is kept and 30 becomes 900.
    // Text that is no number reads as 0 and then meets the same rule, so "soon" ends as 900 but
    // "x" for MeJournals stays 0. The value 99999999999 does not fit a 32-bit int and must still
    // land on the upper limit, 300.
    const Case cases[] = {
        {"ConnectionSettings", "Rate", "0", &Settings::rate, 115200},
        {"ConnectionSettings", "Rate", "-9600", &Settings::rate, 115200},
        {"ConnectionSettings", "Rate", "9600", &Settings::rate, 9600},
        {"ConnectionSettings", "PwdTm", "30", &Settings::passwordTimeout, 900},
        {"ConnectionSettings", "PwdTm", "60", &Settings::passwordTimeout, 60},
        {"ConnectionSettings", "PwdTm", "soon", &Settings::passwordTimeout, 900},
        {"PanelSettings", "Config", "9", &Settings::panelConfig, 0},
        {"PanelSettings", "Config", "-1", &Settings::panelConfig, 0},
        {"PanelSettings", "Config", "7", &Settings::panelConfig, 7},
        {"PanelSettings", "SwitchPeriod", "0", &Settings::switchPeriod, 1},
        {"PanelSettings", "SwitchPeriod", "1000", &Settings::switchPeriod, 300},
        {"PanelSettings", "SwitchPeriod", "300", &Settings::switchPeriod, 300},
        {"PanelSettings", "AlertSwitchPeriod", "-4", &Settings::alertSwitchPeriod, 1},
        {"PanelSettings", "AlertSwitchPeriod", "99999999999", &Settings::alertSwitchPeriod, 300},
        {"PanelSettings", "ShowTlv", "5", &Settings::showTlv, 1},
        {"PanelSettings", "ShowTlv", "0", &Settings::showTlv, 0},
        {"JournalingSettings", "Measurements", "-2", &Settings::recordMeasurements, 1},
        {"JournalingSettings", "MeJournals", "x", &Settings::recordMeasurementJournals, 0},
        {"CommonSettings", "OpenOnAlarm", "0", &Settings::openOnAlarm, 0},
        {"CommonSettings", "ExitOnClose", "3", &Settings::exitOnClose, 3},
    };
    for (const Case& c : cases) {
        // The file is rewritten with a single key for each case, so no earlier case can influence
        // the field under test.
        Settings settings = Load("[" + c.section + "]\r\n" + c.key + "=" + c.value + "\r\n");
        EXPECT_EQ(settings.*c.field, c.expected) << c.key << "=" << c.value;
    }
    // Blanks around a value are not part of it, and a path is no exception.
    EXPECT_EQ(Load("[JournalingSettings]\nPath=  /var/rec  \n").recordingPath, "/var/rec");
}

TEST_F(SettingsTest, ConnectionListRules) {
    // Count=5 covers entries 0 to 4, so Id_5 is ignored. Addresses 64 and 0 drop their entries,
    // and 300 keeps its low eight bits, 300 - 256 = 44. That leaves 7, 44 and 5, closed up in the
    // list, so a position in connections is not the number in the key.
    Settings settings = Load(
        "[ConnectionSettings]\n"
        "Count=5\n"
        "Id_0=7\nTitle_0=Boiler\nIp_0=-1062731775\nPort_0=1502\n"
        "Id_1=64\nTitle_1=skipped\n"
        "Id_2=300\nTitle_2=low eight bits\n"
        "Id_3=0\n"
        "Id_4=5\n"
        "Id_5=6\nTitle_5=beyond Count\n");
    ASSERT_EQ(settings.connections.size(), 3u);
    EXPECT_EQ(settings.connections[0].id, 7);
    EXPECT_EQ(settings.connections[0].title, "Boiler");
    // The file stores the address as a signed 32-bit number: -1062731775 + 4294967296 =
    // 3232235521, which is 0xC0A80001, with the first octet in the high byte.
    EXPECT_EQ(settings.connections[0].ip, 0xC0A80001u);  // 192.168.0.1
    EXPECT_EQ(settings.connections[0].port, 1502);
    EXPECT_EQ(settings.connections[1].id, 44);
    EXPECT_EQ(settings.connections[2].id, 5);
    EXPECT_EQ(settings.connections[2].port, 502);

    // A negative Count means no entries even though Id_0 is there. A huge one does no harm either:
    // the list holds what is present, here one entry.
    EXPECT_TRUE(Load("[ConnectionSettings]\nCount=-3\nId_0=1\n").connections.empty());
    EXPECT_EQ(Load("[ConnectionSettings]\nCount=2000000000\nId_0=1\n").connections.size(), 1u);
}

TEST_F(SettingsTest, IncompleteConnectionSettings) {
    // A serial link needs a nonzero port and at least one entry. A TCP link needs at least one
    // entry, and a nonzero address and port in all of them, so in the seventh row the second entry
    // alone spoils the list. The last row gives no Port_0 and still passes, because a missing port
    // takes 502 while an explicit 0 stays 0.
    const std::pair<std::string, bool> cases[] = {
        {"Tcp=0\nPort=0\nCount=1\nId_0=1\n", true},
        {"Tcp=0\nPort=3\nCount=0\n", true},
        {"Tcp=0\nPort=3\nCount=1\nId_0=1\n", false},
        {"Tcp=1\nCount=0\n", true},
        {"Tcp=1\nCount=1\nId_0=1\nIp_0=0\n", true},
        {"Tcp=1\nCount=1\nId_0=1\nIp_0=16777343\nPort_0=0\n", true},
        {"Tcp=1\nCount=2\nId_0=1\nIp_0=16777343\nId_1=2\nIp_1=0\n", true},
        {"Tcp=1\nCount=1\nId_0=1\nIp_0=16777343\n", false},
    };
    for (const auto& [body, incomplete] : cases) {
        EXPECT_EQ(Load("[ConnectionSettings]\n" + body).IsConnectionIncomplete(), incomplete)
            << body;
    }
}

TEST_F(SettingsTest, ReadsAFileAsAWindowsStationWritesIt) {
    // Section and key names match in any case, and the title and path bytes are Windows-1251,
    // which the loader turns into UTF-8. The expected strings below are therefore UTF-8 literals
    // and not the bytes written here.
    Settings settings = Load(
        "[CommonSettings]\r\nPanelOnStartup=1\r\nopenonalarm=0\r\n"
        "[CONNECTIONSETTINGS]\r\nTcp=1\r\ncount=1\r\nID_0=12\r\n"
        "Title_0=\xCA\xEE\xF2\xE5\xEB\xFC\xED\xE0\xFF\r\nPhrase_0=1234\r\nIp_0=-1408237311\r\n"
        "Port_0=502\r\n[JournalingSettings]\r\nPath=C:\\\xC7\xE0\xEF\xE8\xF1\xE8\r\n");
    EXPECT_EQ(settings.panelOnStartup, 1);
    EXPECT_EQ(settings.openOnAlarm, 0);
    ASSERT_EQ(settings.connections.size(), 1u);
    EXPECT_EQ(settings.connections[0].title, "Котельная");
    EXPECT_EQ(settings.connections[0].phrase, "1234");   // a plain password is accepted
    EXPECT_EQ(settings.connections[0].ip, 0xAC100101u);  // 172.16.1.1
    EXPECT_EQ(settings.recordingPath, "C:\\Записи");
}

TEST_F(SettingsTest, GarbageLinesAndBrokenValuesFallBackToDefaults) {
    // A missing key and an unreadable value are different cases. SoundOnAlarm has no equals sign,
    // counts as missing and keeps its default 1, while AskOnClose=maybe is present and becomes 0
    // although its default is 1. Count=two also becomes 0, which hides Id_0.
    Settings settings = Load(
        "\xEF\xBB\xBF\x01\x02 binary junk\n[PanelSettings\nConfig=3\n[CommonSettings]\n"
        "SoundOnAlarm\n=1\nAskOnClose=maybe\n[ConnectionSettings]\nCount=two\nId_0=1\n");
    EXPECT_EQ(settings.panelConfig, 0);   // the broken header opens no section
    EXPECT_EQ(settings.soundOnAlarm, 1);  // key without a value line is missing
    EXPECT_EQ(settings.askOnClose, 0);    // not a number reads as 0, like the Windows reader
    EXPECT_TRUE(settings.connections.empty());
}

TEST_F(SettingsTest, SavingEqualValuesWritesNothing) {
    const std::string original =
        "; kept\r\n[CommonSettings]\r\nOpenOnAlarm=1\r\n[ConnectionSettings]\r\nTcp=0\r\nPort=2\r\n"
        "Count=1\r\nId_0=3\r\nTitle_0=A\r\nPhrase_0=pw\r\n[PanelSettings]\r\nConfig=2\r\n";
    Settings settings = Load(original);
    // The reference is the file after loading, not the original text, because the load itself has
    // already replaced Phrase_0=pw.
    const std::string loaded = test::ReadFile(path_);  // its plain password sealed on load
    settings.SaveCommonSettings(settings.Common());
    settings.SavePanelSettings(settings.Panel());
    settings.SaveJournalingSettings(settings.Journaling());
    settings.SaveConnectionSettings(settings.Connection());
    EXPECT_EQ(test::ReadFile(path_), loaded);
    // Saving the connection and journaling groups can raise this flag, so it must depend on a real
    // difference and not on the call.
    EXPECT_FALSE(settings.restartRequired);
}

// A file as a Windows station leaves it: Windows-1251 with CR LF, names in its own case, a
// title holding 0x98, which Windows-1251 leaves undefined.
const std::string kWindowsFile =
    "; station 7\r\n[commonsettings]\r\nopenonalarm=1\r\nAskOnClose = 0\r\n"
    "[CONNECTIONSETTINGS]\r\nPort=1\r\nCount=2\r\nId_0=1\r\n"
    "Title_0=\xCA\xEE\xF2\xE5\xEB \x98 1\r\nId_1=2\r\nTitle_1=\xCD\xE0\xF1\xEE\xF1\r\n"
    "[PanelSettings]\r\nconfig=3\r\n";
// The same in UTF-8, as a Linux station may be given it.
const std::string kUtf8File =
    "[CommonSettings]\nOpenOnAlarm=1\nAskOnClose=0\n[ConnectionSettings]\nPort=1\nCount=2\n"
    "Id_0=1\nTitle_0=Котел 1\nId_1=2\nTitle_1=Насос\n[PanelSettings]\nConfig=3\n";

// Builds an expected file from a constant by replacing the first match; text is taken by value, so
// the constant stays intact. If from is absent the check fails and the text comes back unchanged,
// because replace at npos would throw and end the test before it could report the rest.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Saving the settings as they were loaded, as the station does when it ends, leaves the file
// as it was, byte for byte, whatever its encoding.
TEST_F(SettingsTest, SavingWhatWasLoadedLeavesTheFileByteForByte) {
    // None of these files holds a password. A plain one would be sealed on load, and the bytes
    // would differ before the first save.
    for (const std::string& bytes : {kWindowsFile, kUtf8File, "\xEF\xBB\xBF" + kUtf8File}) {
        Settings settings = Load(bytes);
        EXPECT_TRUE(settings.SaveCommonSettings(settings.Common()));
        EXPECT_TRUE(settings.SaveConnectionSettings(settings.Connection()));
        EXPECT_TRUE(settings.SavePanelSettings(settings.Panel()));
        EXPECT_TRUE(settings.SaveJournalingSettings(settings.Journaling()));
        EXPECT_TRUE(settings.SaveMqttSettings(settings.Mqtt()));
        EXPECT_EQ(test::ReadFile(path_), bytes);
    }
}

// A setting that changed changes its own line; keys of the settings that did not change are
// not added, and every other byte stays.
TEST_F(SettingsTest, AChangedSettingChangesOnlyItsLine) {
    // Each case names a starting file, a change that returns the result of its save, and the whole
    // file expected afterwards. Comparing whole files is what catches a stray key or a changed
    // line ending elsewhere.
    const struct {
        const char* what;
        const std::string& file;
        std::function<bool(Settings&)> change;
        std::string expected;
    } cases[] = {
        {"a common switch", kWindowsFile,
         [](Settings& s) {
             // The file spells the key openonalarm; the rewritten line takes the writer's own
             // spelling, OpenOnAlarm, while keys on untouched lines keep theirs.
             CommonSettings values = s.Common();
             values.openOnAlarm = 0;
             return s.SaveCommonSettings(values);
         },
         Replaced(kWindowsFile, "openonalarm=1", "OpenOnAlarm=0")},
        {"the frame's place", kWindowsFile,
         [](Settings& s) {
             // FramePlacement is not in the file yet, so it is added at the end of its own
             // section, after AskOnClose and before the next header, with CR LF like its
             // neighbours.
             CommonSettings values = s.Common();
             values.framePlacement = {460, 190, 1000, 700, false};
             return s.SaveCommonSettings(values);
         },
         Replaced(kWindowsFile, "AskOnClose = 0\r\n",
                  "AskOnClose = 0\r\nFramePlacement=460,190,1000,700,0\r\n")},
        {"a title beside one with an undefined byte", kWindowsFile,
         [](Settings& s) {
             // Title_0 holds byte 0x98, which has no character to go through UTF-8 and back. Only
             // the title that differs may be encoded again, or changing entry 1 would damage entry
             // 0.
             ConnectionSettings values = s.Connection();
             values.connections[1].title = "Котел 2";
             return s.SaveConnectionSettings(values);
         },
         Replaced(kWindowsFile, "Title_1=\xCD\xE0\xF1\xEE\xF1", "Title_1=\xCA\xEE\xF2\xE5\xEB 2")},
        {"the panel's period", kWindowsFile,
         [](Settings& s) {
             // PanelSettings is the last section, so its new key lands at the very end of the
             // file.
             PanelSettings values = s.Panel();
             values.switchPeriod = 9;
             return s.SavePanelSettings(values);
         },
         kWindowsFile + "SwitchPeriod=9\r\n"},
        {"a title in a UTF-8 file", kUtf8File,
         [](Settings& s) {
             // The new title is written in the encoding of the file, here UTF-8 with bare LF.
             ConnectionSettings values = s.Connection();
             values.connections[0].title = "Котельная №1";
             return s.SaveConnectionSettings(values);
         },
         Replaced(kUtf8File, "Title_0=Котел 1", "Title_0=Котельная №1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Loading again for each case starts from the untouched file, so changes do not pile up.
        Settings settings = Load(c.file);
        ASSERT_TRUE(c.change(settings));
        EXPECT_EQ(test::ReadFile(path_), c.expected);
    }
}

// A Windows-1251 file cannot hold a title in letters that code page lacks: the save says so
// and the file and the settings stay as they were.
TEST_F(SettingsTest, ATitleAWindows1251FileCannotHoldIsNotSaved) {
    Settings settings = Load(kWindowsFile);
    // A copy, so the new title reaches settings only through a save that succeeds; the check on
    // connections[1] below relies on this.
    ConnectionSettings values = settings.Connection();
    values.connections[1].title = "ボイラー";
    EXPECT_FALSE(settings.SaveConnectionSettings(values));
    EXPECT_EQ(test::ReadFile(path_), kWindowsFile);
    EXPECT_EQ(settings.connections[1].title, "Насос");
    EXPECT_FALSE(settings.restartRequired);
}

TEST_F(SettingsTest, SavingWritesOnlyItsSectionAndFlagsRestart) {
    // The comment lines, Custom and the lone Id_2 entry are there to be left alone: saving one
    // section must carry them through as they are.
    const std::string original =
        "; top comment\r\n[CommonSettings]\r\nOpenOnAlarm=1\r\n; mine\r\nCustom=keep\r\n"
        "[PanelSettings]\r\nConfig=2\r\n[ConnectionSettings]\r\nCount=3\r\nId_2=9\r\n";
    Settings settings = Load(original);

    PanelSettings panel = settings.Panel();
    panel.switchPeriod = 17;
    settings.SavePanelSettings(panel);
    // A changed panel period leaves the flag down, whereas the new recording path further on
    // raises it.
    EXPECT_FALSE(settings.restartRequired);
    std::string afterPanel = test::ReadFile(path_);
    // The one value that changed, and no key of the values that did not.
    EXPECT_NE(afterPanel.find("[PanelSettings]\r\nConfig=2\r\nSwitchPeriod=17\r\n"
                              "[ConnectionSettings]"),
              std::string::npos)
        << afterPanel;
    EXPECT_NE(afterPanel.find("; mine\r\nCustom=keep\r\n"), std::string::npos);
    // Tcp has a default but is not in the file, so finding it would mean that the panel save had
    // also written connection values.
    EXPECT_EQ(afterPanel.find("Tcp="), std::string::npos);

    // The file has no JournalingSettings section, so this save has to create one.
    JournalingSettings journaling = settings.Journaling();
    journaling.recordingPath = "/srv/записи";
    settings.SaveJournalingSettings(journaling);
    EXPECT_TRUE(settings.restartRequired);

    Settings reread(PasswordProtector(dir_ / "keys"));
    reread.LoadSettingsFrom(path_);
    EXPECT_EQ(reread.switchPeriod, 17);
    EXPECT_EQ(reread.recordingPath, "/srv/записи");
    // Before this save the file was plain ASCII, which does not tell the encodings apart.
    // Non-ASCII text added to such a file is written as Windows-1251, not UTF-8.
    EXPECT_NE(test::ReadFile(path_).find("Path=/srv/\xE7\xE0\xEF\xE8\xF1\xE8"), std::string::npos);
}

TEST_F(SettingsTest, AnEmptyFileTakesTheSettingsSaved) {
    Settings settings = Load("");
    CommonSettings values = settings.Common();
    values.openOnAlarm = 0;
    // Zero is a value of its own here: it must be stored and read back as 0, not taken for a
    // missing key, which would give 365.
    values.historyDays = 0;
    EXPECT_TRUE(settings.SaveCommonSettings(values));
    Settings reread(PasswordProtector(dir_ / "keys"));
    reread.LoadSettingsFrom(path_);
    EXPECT_EQ(reread.openOnAlarm, 0);
    EXPECT_EQ(reread.historyDays, 0);
}

TEST_F(SettingsTest, ANegativeJournalRetentionFallsBackToAYear) {
    // Only a negative number falls back; 0 is kept, as AnEmptyFileTakesTheSettingsSaved shows.
    EXPECT_EQ(Load("[CommonSettings]\nHistoryDays=-5\n").historyDays, 365);
    EXPECT_EQ(Load("[CommonSettings]\nHistoryDays=30\n").historyDays, 30);
}

TEST_F(SettingsTest, ATrendDeadBandOutsideItsRangeFallsBackToTheDefault) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"0", 0}, {"12", 12}, {"100", 100}, {"101", 5}, {"-1", 5}};
    // The range is 0 to 100 with both ends included. Outside it the value is replaced and not
    // clamped, so 101 gives 5 rather than 100.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(
            Load(std::string("[CommonSettings]\nTrendDeadBand=") + c.text + "\n").trendDeadBand,
            c.expected);
    }
}

// The text is taken whole or not at all: one bad field discards the four good ones and gives a
// default WindowPlacement. Negative positions are valid, as a window may start left of or above
// the origin, but blanks inside the text are not.
TEST_F(SettingsTest, TheFramePlacementReadsBackAndNonsenseMeansTheDefault) {
    const struct {
        const char* text;
        WindowPlacement expected;
    } cases[] = {
        {"120,-8,1400,900,1", {120, -8, 1400, 900, true}},
        {"0,0,1000,700,0", {0, 0, 1000, 700, false}},
        {"", {}},
        {"1,2,3", {}},
        {"1,2,0,700,0", {}},       // no width
        {"1,2,1000,700,2", {}},    // maximised is 0 or 1
        {"1,2,1000,700,0,9", {}},  // one field too many
        {"a,2,1000,700,0", {}},
        {"1, 2,1000,700,0", {}},
        {"1,2,99999999999,700,0", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The parser is tried alone and then through a file, so a failure shows which of the two
        // went wrong. The empty text stands for a key that is present without a value.
        EXPECT_EQ(ParsePlacement(c.text), c.expected);
        EXPECT_EQ(
            Load(std::string("[CommonSettings]\nFramePlacement=") + c.text + "\n").framePlacement,
            c.expected);
    }
    EXPECT_EQ(FormatPlacement({-5, 30, 1280, 760, true}), "-5,30,1280,760,1");

    // Starts without a FramePlacement line, so the save has to add one, and HistoryDays must
    // survive beside it.
    Settings settings = Load("[CommonSettings]\nHistoryDays=30\n");
    CommonSettings values = settings.Common();
    values.framePlacement = {10, 20, 1300, 800, true};
    ASSERT_TRUE(settings.SaveCommonSettings(values));
    Settings again(PasswordProtector(dir_ / "keys"));
    again.LoadSettingsFrom(path_);
    EXPECT_EQ(again.framePlacement, values.framePlacement);
    EXPECT_EQ(again.historyDays, 30);
}

TEST_F(SettingsTest, AFileThatCannotBeReadIsNeverOverwritten) {
    Settings settings(PasswordProtector(dir_ / "keys"));
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so
    // the load has to return without waiting for one. mkfifo fails if the name exists, so path_
    // must not have been written before this.
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);  // there, but nothing to read from it
    settings.LoadSettingsFrom(path_);
    CommonSettings values = settings.Common();
    values.openOnAlarm = 0;
    EXPECT_FALSE(settings.SaveCommonSettings(values));  // reported, not pretended
    EXPECT_TRUE(std::filesystem::is_fifo(path_));
    EXPECT_EQ(settings.openOnAlarm, 1);  // memory and file stay alike

    // The same refusal for a group whose changes normally ask for a restart: a failed save must
    // not raise the flag, as nothing new is waiting on disk.
    ConnectionSettings connection = settings.Connection();
    connection.comPort = 4;
    EXPECT_FALSE(settings.SaveConnectionSettings(connection));
    EXPECT_FALSE(settings.restartRequired);
    EXPECT_EQ(settings.comPort, 0);
}

TEST_F(SettingsTest, ConnectionSaveRoundTripsWithSealedPasswords) {
    // Count=4 with only Id_3 present loads a single entry, which the save below replaces with two
    // others.
    Settings settings = Load("[ConnectionSettings]\r\nCount=4\r\nId_3=9\r\nTitle_3=old tail\r\n");
    ConnectionSettings values = settings.Connection();
    values.tcp = 1;
    // Two entries take the numbers 0 and 1 and Count drops to 2. The old Id_3 and Title_3 lines
    // then lie past Count, so they can stay in the file without coming back as a controller.
    values.connections = {{12, "Насосная", "Пароль1", 0xC0A8010Au, 1502},
                          {13, "", "", 0x7F000001u, 502}};
    settings.SaveConnectionSettings(values);
    EXPECT_TRUE(settings.restartRequired);

    std::string saved = test::ReadFile(path_);
    EXPECT_NE(saved.find("Count=2\r\n"), std::string::npos);
    // 0xC0A8010A is 3232235786 unsigned, and 3232235786 - 4294967296 = -1062731510, the signed
    // form the file uses.
    EXPECT_NE(saved.find("Ip_0=-1062731510\r\n"), std::string::npos);
    EXPECT_NE(saved.find("Phrase_0=TVP1:"), std::string::npos);
    // These bytes are the start of the password in Windows-1251, the form it would have if it were
    // written unsealed to this file.
    EXPECT_EQ(saved.find("\xCF\xE0\xF0\xEE\xEB\xFC"), std::string::npos);  // never in the clear
    EXPECT_NE(saved.find("Title_3=old tail"), std::string::npos);          // left, never read

    Settings reread(PasswordProtector(dir_ / "keys"));
    reread.LoadSettingsFrom(path_);
    // Comparing the whole group also proves that both passwords came back, the empty one included.
    EXPECT_EQ(reread.Connection(), values);

    // A different key directory means a different key. The entries still load; only the sealed
    // password is lost to this reader.
    Settings otherUser(PasswordProtector(dir_ / "other-keys"));
    otherUser.LoadSettingsFrom(path_);
    ASSERT_EQ(otherUser.connections.size(), 2u);
    EXPECT_EQ(otherUser.connections[0].phrase, "");  // cannot be opened: no password, no garbage
}

TEST_F(SettingsTest, AnUnchangedPasswordIsWrittenBackByteForByte) {
    // Sealed in advance with the key directory that Load uses, so the exact text in the file is
    // known and can be searched for afterwards. The foreign one comes from another directory and
    // cannot be opened here.
    const std::string mine = PasswordProtector(dir_ / "keys").Protect("1234").value();
    const std::string foreign = PasswordProtector(dir_ / "other-keys").Protect("5678").value();
    Settings settings =
        Load("[ConnectionSettings]\r\nPort=1\r\nCount=3\r\nId_0=1\r\nPhrase_0=" + mine +
             "\r\nId_1=2\r\nPhrase_1=" + foreign + "\r\nId_2=3\r\nPhrase_2=" + foreign + "\r\n");
    ASSERT_EQ(settings.connections.size(), 3u);
    EXPECT_EQ(settings.connections[0].phrase, "1234");
    EXPECT_EQ(settings.connections[1].phrase, "");  // sealed by someone else

    // Entries 1 and 2 both show an empty password in memory while the file holds sealed text. The
    // save must leave the one nobody touched as it is and replace the one that was typed; writing
    // back what memory shows would wipe entry 1. The new title makes sure the section really is
    // written.
    ConnectionSettings values = settings.Connection();
    values.connections[0].title = "Котельная";  // an unrelated change
    values.connections[2].phrase = "new";       // typed by the operator
    ASSERT_TRUE(settings.SaveConnectionSettings(values));

    const std::string saved = test::ReadFile(path_);
    EXPECT_NE(saved.find("Phrase_0=" + mine + "\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Phrase_1=" + foreign + "\r\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Phrase_2=" + foreign), std::string::npos) << saved;
    Settings reread(PasswordProtector(dir_ / "keys"));
    reread.LoadSettingsFrom(path_);
    EXPECT_EQ(reread.connections[2].phrase, "new");
}

TEST_F(SettingsTest, APasswordThatCannotBeSealedFailsTheSave) {
    std::filesystem::create_directories(dir_ / "broken");
    // The key's name is taken by a link to a target that does not exist, so there is no key to
    // read and sealing fails. It has to be in place before the protector is first used.
    std::filesystem::create_symlink(dir_ / "nowhere", dir_ / "broken" / "password.key");
    // No password yet, so loading has nothing to seal and the failure can come only from the save.
    const std::string before = "[ConnectionSettings]\r\nPort=1\r\nCount=1\r\nId_0=1\r\n";
    test::WriteFile(path_, before);
    Settings settings(PasswordProtector(dir_ / "broken"));
    settings.LoadSettingsFrom(path_);

    ConnectionSettings values = settings.Connection();
    values.connections[0].phrase = "1234";
    // One password that cannot be sealed stops the whole save: the file, the phrase in memory and
    // the restart flag all stay as they were, and nothing is written in the clear.
    EXPECT_FALSE(settings.SaveConnectionSettings(values));
    EXPECT_EQ(test::ReadFile(path_), before);
    EXPECT_EQ(settings.connections[0].phrase, "");
    EXPECT_FALSE(settings.restartRequired);
}

// A hand-made file with a huge Count once kept the station busy for a minute and a half
// before its window came up: only the entries that are there are read.
// A hand-made list of ten thousand entries cannot give more controllers than one line can
// address: the first entry of each address holds and the others are told about.
TEST_F(SettingsTest, AHugeCountReadsOnlyTheEntriesPresentOncePerAddress) {
    std::string text = "[ConnectionSettings]\r\nPort=1\r\nCount=2000000000\r\n";
    // Even numbers up to 19998 give 10000 entries, and 1 + i % 200 turns them into the 100 odd
    // addresses 1 to 199, repeated a hundred times.
    for (int i = 0; i < 20000; i += 2) {
        text += "Id_" + std::to_string(i) + "=" + std::to_string(1 + i % 200) + "\r\nTitle_" +
                std::to_string(i) + "=T" + std::to_string(i) + "\r\n";
    }
    // The far entry is below Count and brings address 2, which is new. Id_0001 and Id_2147483648
    // are not entry numbers the reader takes: addresses 5 and 7 are in use, so accepting either
    // would raise the number of duplicates.
    text += "id_99999999=2\r\nTitle_99999999=far\r\nId_0001=5\r\nId_2147483648=7\r\n";
    Settings settings = Load(text);
    ASSERT_EQ(settings.connections.size(), 101u);  // the odd addresses 1..199, then 2
    EXPECT_EQ(settings.connections[0].title, "T0");
    EXPECT_EQ(settings.connections[99].id, 199);
    EXPECT_EQ(settings.connections[99].title, "T198");
    EXPECT_EQ(settings.connections.back().id, 2);
    EXPECT_EQ(settings.connections.back().title, "far");
    // 10000 entries less the 100 that came first for their address. The first repeat is entry 200,
    // where 1 + 200 % 200 is 1 again.
    ASSERT_EQ(settings.duplicateConnections.size(), 9900u);
    EXPECT_EQ(settings.duplicateConnections[0].entry, 200);
    EXPECT_EQ(settings.duplicateConnections[0].id, 1);

    // Count limits the entry number, not how many are found: Count=2 allows 0 and 1, so Id_1 loads
    // although Id_0 is absent, and Id_5 does not.
    EXPECT_EQ(Load("[ConnectionSettings]\r\nCount=2\r\nId_5=3\r\nId_1=4\r\n").connections.size(),
              1u);  // past Count
}

// Two gateways, each with unit 1: the second entry is left out and named, the others load.
TEST_F(SettingsTest, AnAddressTakenByAnEarlierEntryIsLeftOut) {
    Settings settings = Load(
        "[ConnectionSettings]\r\nTcp=1\r\nCount=3\r\n"
        "Id_0=1\r\nIp_0=167772161\r\nId_1=1\r\nIp_1=167772162\r\nId_2=2\r\nIp_2=167772163\r\n");
    ASSERT_EQ(settings.connections.size(), 2u);
    EXPECT_EQ(settings.connections[0].ip, 167772161u);
    EXPECT_EQ(settings.connections[1].id, 2);
    ASSERT_EQ(settings.duplicateConnections.size(), 1u);
    // This is the number from the key Id_1, not a position in connections, where index 1 now
    // belongs to the entry with address 2.
    EXPECT_EQ(settings.duplicateConnections[0].entry, 1);
    EXPECT_EQ(settings.duplicateConnections[0].id, 1);
    EXPECT_TRUE(Load("[ConnectionSettings]\r\nCount=1\r\nId_0=1\r\n").duplicateConnections.empty());
}

// A file the station did not write keeps passwords in the clear: they are sealed in place on
// load and the file is made private to its owner, every other byte kept.
TEST_F(SettingsTest, PlainPasswordsAreSealedInPlaceOnLoad) {
    const std::string head =
        "; written by hand\n[ConnectionSettings]\nPort=1\nCount=2\nId_0=1\nPhrase_0= ";
    // Three things here must stay as they are: a title in Windows-1251, an empty password, which
    // needs no sealing, and a Phrase_0 in a section that holds no connections.
    const std::string tail = "\nId_1=2\nTitle_1=\xCA\xEE\nPhrase_1=\n[Other]\nPhrase_0=1234\n";
    test::WriteFile(path_, head + "1234" + tail);
    ::chmod(path_.c_str(), 0644);
    Settings settings(PasswordProtector(dir_ / "keys"));
    settings.LoadSettingsFrom(path_);
    ASSERT_EQ(settings.connections.size(), 2u);
    EXPECT_EQ(settings.connections[0].phrase, "1234");

    const std::string after = test::ReadFile(path_);
    // The head ends in the blank after the equals sign, so this also checks that only the value
    // was replaced and not the spacing before it.
    ASSERT_TRUE(after.starts_with(head + "TVP1:")) << after;
    EXPECT_TRUE(after.ends_with(tail)) << after;
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    // The mode was set to 0644 before the load, so 0600 can only come from the load itself.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    Settings reread(PasswordProtector(dir_ / "keys"));
    reread.LoadSettingsFrom(path_);
    EXPECT_EQ(reread.connections[0].phrase, "1234");
    EXPECT_EQ(test::ReadFile(path_), after);  // nothing left to seal: untouched
}

// The password sealed is the one that was read, wherever the reader found it: after a
// byte-order mark, under a line that only looks like a section header, in the first of two
// sections of the same name, in a file written in Windows-1251.
TEST_F(SettingsTest, PasswordsAreSealedWhereverTheReaderFoundThem) {
    // Each pair surrounds the password, so head and tail are what must survive. A line that opens
    // a bracket without closing it does not end the section, the second section of the same name
    // keeps its own Phrase_0=5, and the blanks around the last value stay in place.
    const std::pair<std::string, std::string> files[] = {
        {"\xEF\xBB\xBF[ConnectionSettings]\r\nPort=1\r\nCount=1\r\nId_0=1\r\nPhrase_0=", "\r\n"},
        {"[ConnectionSettings]\nCount=1\nId_0=1\n[not a header\nPhrase_0=", "\n"},
        {"[ConnectionSettings]\nCount=1\nId_0=1\nPhrase_0=",
         "\n[CONNECTIONSETTINGS]\nPhrase_0=5\n"},
        {"[ConnectionSettings]\r\nCount=1\r\nId_0=1\r\nTitle_0=\xCA\xEE\r\nPHRASE_0 = ", "  \r\n"},
    };
    for (const auto& [head, tail] : files) {
        Settings settings = Load(head + "1234" + tail);
        ASSERT_EQ(settings.connections.size(), 1u) << head;
        EXPECT_EQ(settings.connections[0].phrase, "1234") << head;
        const std::string after = test::ReadFile(path_);
        EXPECT_TRUE(after.starts_with(head + "TVP1:")) << after;
        EXPECT_TRUE(after.ends_with(tail)) << after;
        EXPECT_EQ(after.find("1234"), std::string::npos) << after;

        // Reading again shows that the sealed text sits where the reader looks for it; a value
        // sealed in the wrong place would leave this one empty or different.
        Settings reread(PasswordProtector(dir_ / "keys"));
        reread.LoadSettingsFrom(path_);
        EXPECT_EQ(reread.connections[0].phrase, "1234") << head;
    }
}

}  // namespace
}  // namespace tavrin
