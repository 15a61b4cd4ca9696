/*
 * Checks how the MQTT section of the settings file is read, judged and written back: defaults,
 * unusable numbers, topic prefixes and the sealed broker password. A test typically puts a text
 * into the file with Load, looks at the settings that come out, and then compares the file's bytes
 * or reads it again with Reread. Naming another key directory, such as "other-keys", plays the
 * part of another user, whose key cannot open what this one sealed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "config/settings.h"
#include "settings_fixture.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using MqttSettingsTest = SettingsTest;

// The buffer starts zeroed and its last byte is kept from gethostname, so the text is terminated
// even if a long name is cut short.
std::string HostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

TEST_F(MqttSettingsTest, AFileWithoutTheSectionGivesTheDocumentedDefaults) {
    // An empty file, a section without keys and a key without a value must all give the same
    // defaults.
    for (const std::string bytes :
         {"", "[MqttSettings]\r\n", "[MqttSettings]\r\nTopicPrefix=\r\n"}) {
        const Settings settings = Load(bytes);
        EXPECT_EQ(settings.mqttEnabled, 0) << bytes;
        EXPECT_EQ(settings.mqttHost, "") << bytes;
        EXPECT_EQ(settings.mqttPort, 1883) << bytes;
        EXPECT_EQ(settings.mqttTls, 0) << bytes;
        EXPECT_EQ(settings.mqttCaFile, "") << bytes;
        EXPECT_EQ(settings.mqttUser, "") << bytes;
        EXPECT_EQ(settings.mqttPassword, "") << bytes;
        EXPECT_EQ(settings.mqttTopicPrefix, "") << bytes;
        // The field stays empty while the method of nearly the same name fills in the default, so
        // a stored default can be told from a typed prefix.
        EXPECT_EQ(settings.MqttTopicPrefix(), "tavrin/" + HostName()) << bytes;
        EXPECT_EQ(settings.mqttKeepAlive, 30) << bytes;
        EXPECT_EQ(settings.mqttHomeAssistant, 0) << bytes;
    }
}

// Port and KeepAlive are kept as the file gives them, usable or not, with the text of one
// that is not: publishing refuses it and names it, rather than starting on a default.
TEST_F(MqttSettingsTest, NumbersAreKeptAsReadWithTheTextOfAnUnusableOne) {
    // One row is one key written alone into the section. Pointers to members let the same loop
    // check any number field together with the field that holds its unusable text.
    struct Case {
        std::string key, value;
        int MqttSettings::*field;
        int expected;
        std::string MqttSettings::*text;  // nullptr: the key has none
        std::string expectedText;
    };
    const auto port = &MqttSettings::mqttPortText;
    const auto keepAlive = &MqttSettings::mqttKeepAliveText;
    // The rows sit on both sides of the limits: port 65535 passes while 0 and 65536 keep their
    // text, and a keep-alive of 5 passes while 4 does not. A word reads as 0 with its text kept.
    // Switches come out as 0 or 1, so "7" gives 1 and "yes" gives 0.
    const Case cases[] = {
        {"Port", "8883", &MqttSettings::mqttPort, 8883, port, ""},
        {"Port", "65535", &MqttSettings::mqttPort, 65535, port, ""},
        {"Port", "", &MqttSettings::mqttPort, 1883, port, ""},  // as good as none
        {"Port", "0", &MqttSettings::mqttPort, 0, port, "0"},
        {"Port", "65536", &MqttSettings::mqttPort, 65536, port, "65536"},
        {"Port", "-1883", &MqttSettings::mqttPort, -1883, port, "-1883"},
        {"Port", "broker", &MqttSettings::mqttPort, 0, port, "broker"},
        {"KeepAlive", "60", &MqttSettings::mqttKeepAlive, 60, keepAlive, ""},
        {"KeepAlive", "5", &MqttSettings::mqttKeepAlive, 5, keepAlive, ""},
        {"KeepAlive", "65535", &MqttSettings::mqttKeepAlive, 65535, keepAlive, ""},
        {"KeepAlive", "4", &MqttSettings::mqttKeepAlive, 4, keepAlive, "4"},
        {"KeepAlive", "0", &MqttSettings::mqttKeepAlive, 0, keepAlive, "0"},
        {"KeepAlive", "100000", &MqttSettings::mqttKeepAlive, 100000, keepAlive, "100000"},
        {"KeepAlive", "often", &MqttSettings::mqttKeepAlive, 0, keepAlive, "often"},
        {"Enabled", "1", &MqttSettings::mqttEnabled, 1, nullptr, ""},
        {"Enabled", "7", &MqttSettings::mqttEnabled, 1, nullptr, ""},
        {"Enabled", "yes", &MqttSettings::mqttEnabled, 0, nullptr, ""},
        {"Tls", "-1", &MqttSettings::mqttTls, 1, nullptr, ""},
        {"HomeAssistant", "1", &MqttSettings::mqttHomeAssistant, 1, nullptr, ""},
    };
    for (const Case& c : cases) {
        const Settings settings = Load("[MqttSettings]\r\n" + c.key + "=" + c.value + "\r\n");
        EXPECT_EQ(settings.*c.field, c.expected) << c.key << "=" << c.value;
        if (c.text != nullptr) {
            EXPECT_EQ(settings.*c.text, c.expectedText) << c.key << "=" << c.value;
        }
    }
}

// A prefix the broker would refuse to publish under, or one that would take the broker's own
// "$" topics, is kept as written (publishing refuses it); only blanks and slashes at the end
// are dropped.
TEST_F(MqttSettingsTest, TopicPrefixesAreKeptAsWritten) {
    // Slashes are dropped only at the end: "plant/boiler//" loses both, "/plant" keeps its own,
    // and "/" becomes empty, which brings the default prefix into use.
    const std::pair<std::string, std::string> cases[] = {
        {"plant/boiler-2", "plant/boiler-2"},
        {"  plant/boiler  ", "plant/boiler"},
        {"plant/boiler//", "plant/boiler"},
        {"\xEA\xEE\xF2\xE5\xEB\xFC\xED\xE0\xFF", "котельная"},  // a file written in Windows-1251
        {"plant/+/boiler", "plant/+/boiler"},
        {"plant/#", "plant/#"},
        {"$SYS/plant", "$SYS/plant"},
        {"/plant", "/plant"},
        {"plant//boiler", "plant//boiler"},
        {"/", ""},
    };
    for (const auto& [stored, expected] : cases) {
        const Settings settings = Load("[MqttSettings]\r\nTopicPrefix=" + stored + "\r\n");
        EXPECT_EQ(settings.mqttTopicPrefix, expected) << stored;
        EXPECT_EQ(settings.MqttTopicPrefix(),
                  expected.empty() ? DefaultMqttTopicPrefix() : expected)
            << stored;
    }
    // "plant/" can be tested only here, by asking the check directly, since reading a file would
    // drop its last slash.
    for (const char* unusable :
         {"plant/+/boiler", "plant/#", "$SYS/plant", "/plant", "plant//boiler", "plant/"}) {
        EXPECT_FALSE(IsUsableTopicPrefix(unusable)) << unusable;
    }
    EXPECT_TRUE(IsUsableTopicPrefix("plant/boiler-2"));
    EXPECT_TRUE(IsUsableTopicPrefix(DefaultMqttTopicPrefix()));
    // The explicit length of 7 keeps the zero byte and the "x" after it; without it the string
    // would end at "plant", a usable prefix.
    EXPECT_FALSE(IsUsableTopicPrefix(std::string("plant\0x", 7)));
    // A lone 0xFF byte is not valid UTF-8.
    EXPECT_FALSE(IsUsableTopicPrefix("plant\xFF"));
}

// What the file holds stays there: nothing puts a default in place of a value read, and a
// save of valid values (all the settings dialog lets through) replaces it.
TEST_F(MqttSettingsTest, UnusableValuesStayInTheFileUntilValidOnesAreSaved) {
    const std::string bytes =
        "[MqttSettings]\r\nEnabled=1\r\nHost=broker\r\nPort=broker\r\nTopicPrefix=plant/#"
        "\r\nKeepAlive=2\r\n";
    Settings settings = Load(bytes);
    // Saving exactly what was read reports success but leaves the file's bytes alone, so the
    // unusable entries survive it.
    EXPECT_TRUE(settings.SaveMqttSettings(settings.Mqtt()));
    EXPECT_EQ(test::ReadFile(path_), bytes);
    EXPECT_EQ(Reread().mqttTopicPrefix, "plant/#");

    MqttSettings values = settings.Mqtt();
    values.mqttPort = 1883;
    values.mqttTopicPrefix = "plant/boiler";
    values.mqttKeepAlive = 30;
    ASSERT_TRUE(settings.SaveMqttSettings(values));
    // The kept texts must go from the object that was saved as well as from one read afresh;
    // otherwise publishing would still refuse the corrected values.
    EXPECT_EQ(settings.mqttPortText, "");
    EXPECT_EQ(settings.mqttKeepAliveText, "");
    const Settings reread = Reread();
    EXPECT_EQ(reread.Mqtt(), values);
    EXPECT_EQ(reread.mqttPortText, "");
    EXPECT_EQ(reread.mqttKeepAliveText, "");
}

TEST_F(MqttSettingsTest, SaveRoundTripsWithTheBrokerPasswordSealed) {
    // The comment and the other section are there to show that a save leaves everything outside
    // its own section as it was.
    Settings settings = Load("; mine\r\n[PanelSettings]\r\nConfig=2\r\n");
    MqttSettings values = settings.Mqtt();
    values.mqttEnabled = 1;
    values.mqttHost = "broker.plant.local";
    values.mqttPort = 8883;
    values.mqttTls = 1;
    values.mqttCaFile = "/etc/ssl/plant-ca.pem";
    values.mqttUser = "котельная";
    values.mqttPassword = "Секрет";
    values.mqttTopicPrefix = "plant/boiler";
    values.mqttKeepAlive = 15;
    values.mqttHomeAssistant = 1;
    ASSERT_TRUE(settings.SaveMqttSettings(values));
    EXPECT_FALSE(settings.restartRequired);

    const std::string saved = test::ReadFile(path_);
    // "TVP1:" is the mark in front of a sealed password.
    EXPECT_NE(saved.find("Password=TVP1:"), std::string::npos) << saved;
    // These bytes are the password's letters in Windows-1251.
    EXPECT_EQ(saved.find("\xD1\xE5\xEA\xF0\xE5\xF2"), std::string::npos);  // never in the clear
    EXPECT_NE(saved.find("; mine\r\n[PanelSettings]\r\nConfig=2\r\n"), std::string::npos);

    EXPECT_EQ(Reread().Mqtt(), values);
    EXPECT_EQ(Reread("other-keys").mqttPassword, "");  // another user's key opens nothing
    // Both rereads come first, so this also shows that reading with a key that does not fit leaves
    // the file alone.
    EXPECT_EQ(test::ReadFile(path_), saved);           // nothing to seal on reading
}

TEST_F(MqttSettingsTest, SavingEqualValuesWritesNothing) {
    Settings settings = Load("[MqttSettings]\r\nHost=broker\r\nPassword=pw\r\n");
    // Read back after Load rather than compared with the literal above, because loading has
    // already replaced the plain password with a sealed one.
    const std::string loaded = test::ReadFile(path_);
    EXPECT_TRUE(settings.SaveMqttSettings(settings.Mqtt()));
    EXPECT_EQ(test::ReadFile(path_), loaded);
}

// The broker's password found in the clear is sealed on load like the controllers' are, in
// the same rewrite, every other byte kept.
TEST_F(MqttSettingsTest, APlainPasswordIsSealedOnLoadWithTheControllers) {
    // The text is cut at the two passwords, so that the bytes around them can be compared exactly.
    // Its lines end in a bare LF, which the rewrite must keep too.
    const std::string head = "[ConnectionSettings]\nPort=1\nCount=1\nId_0=1\nPhrase_0=";
    const std::string middle = "\n[MqttSettings]\nHost=broker\nPassword=";
    const std::string tail = "\nUser=station\n";
    const Settings settings = Load(head + "1234" + middle + "s3cret" + tail);
    EXPECT_EQ(settings.connections[0].phrase, "1234");
    EXPECT_EQ(settings.mqttPassword, "s3cret");

    const std::string after = test::ReadFile(path_);
    EXPECT_TRUE(after.starts_with(head + "TVP1:")) << after;
    EXPECT_TRUE(after.ends_with(tail)) << after;
    EXPECT_NE(after.find(middle + "TVP1:"), std::string::npos) << after;
    EXPECT_EQ(after.find("s3cret"), std::string::npos) << after;
    EXPECT_EQ(Reread().mqttPassword, "s3cret");

    // Alone, too.
    const Settings alone = Load("[MqttSettings]\nPassword=s3cret\n");
    EXPECT_EQ(alone.mqttPassword, "s3cret");
    EXPECT_TRUE(test::ReadFile(path_).starts_with("[MqttSettings]\nPassword=TVP1:"));
}

// A password sealed by another user cannot be opened here; saving an unrelated change must
// not erase it.
TEST_F(MqttSettingsTest, AnUnchangedPasswordIsWrittenBackByteForByte) {
    // Sealed properly, but with a key from another directory, so the fixture's own key cannot open
    // it.
    const std::string foreign = PasswordProtector(dir_ / "other-keys").Protect("5678").value();
    Settings settings = Load("[MqttSettings]\r\nHost=a\r\nPassword=" + foreign + "\r\n");
    // A password that cannot be opened reads as empty. The copy below carries that empty value
    // unchanged, and the save must take it as "not touched" rather than as "cleared".
    EXPECT_EQ(settings.mqttPassword, "");
    MqttSettings values = settings.Mqtt();
    values.mqttHost = "b";
    ASSERT_TRUE(settings.SaveMqttSettings(values));
    EXPECT_NE(test::ReadFile(path_).find("Password=" + foreign + "\r\n"), std::string::npos);

    // Once the value differs from the one read, the foreign text does give way to the new
    // password.
    values.mqttPassword = "typed";
    ASSERT_TRUE(settings.SaveMqttSettings(values));
    EXPECT_EQ(test::ReadFile(path_).find(foreign), std::string::npos);
    EXPECT_EQ(Reread().mqttPassword, "typed");
}

TEST_F(MqttSettingsTest, APasswordThatCannotBeSealedFailsTheSave) {
    std::filesystem::create_directories(dir_ / "broken");
    // A link to a missing target takes the place of the key file, so sealing has no key to work
    // with.
    std::filesystem::create_symlink(dir_ / "nowhere", dir_ / "broken" / "password.key");
    const std::string before = "[MqttSettings]\r\nHost=broker\r\n";
    test::WriteFile(path_, before);
    // The file is written directly and read with Reread, because the settings have to use the
    // "broken" key directory from the start.
    Settings settings = Reread("broken");
    MqttSettings values = settings.Mqtt();
    values.mqttPassword = "1234";
    // A failed save changes nothing at all: the file keeps its bytes, and the settings in memory
    // keep the old password instead of one that was never stored.
    EXPECT_FALSE(settings.SaveMqttSettings(values));
    EXPECT_EQ(test::ReadFile(path_), before);
    EXPECT_EQ(settings.mqttPassword, "");
}

}  // namespace
}  // namespace tavrin
