#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace tavrin {
namespace {

IniFile Parse(const std::string& text) {
    IniFile file("unused.ini");
    file.SetText(text);
    return file;
}

TEST(IniFileTest, IntegersReadLikeThePrivateProfileReader) {
    const std::pair<std::string, int32_t> cases[] = {
        {"12", 12},
        {"-5", -5},
        {"+7", 7},
        {" 42 ", 42},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"0x10", 0},
        {"-1062731775", -1062731775},
        {"4294967295", -1},  // wraps at 32 bits
        {"99999999999999999999", static_cast<int32_t>(1661992959u)},
    };
    for (const auto& [value, expected] : cases) {
        IniFile file = Parse("[S]\r\nK=" + value + "\r\n");
        EXPECT_EQ(file.GetInt("S", "K", 77), expected) << "value '" << value << "'";
    }
    EXPECT_EQ(Parse("[S]\r\n").GetInt("S", "K", 77), 77);
    EXPECT_EQ(Parse("").GetInt("S", "K", -3), -3);
}

TEST(IniFileTest, MatchesNamesWithoutCaseAndTakesTheFirstDuplicate) {
    IniFile file =
        Parse("; a comment\n[connectionsettings]\nCOUNT=2\ncount=9\n;Rate=1\n[Other]\nCount=5\n");
    EXPECT_EQ(file.GetInt("ConnectionSettings", "Count", 0), 2);
    EXPECT_EQ(file.GetInt("ConnectionSettings", "Rate", 3), 3);  // commented out
    EXPECT_EQ(file.GetInt("Other", "count", 0), 5);
}

TEST(IniFileTest, StringsAreTrimmedUnquotedAndBounded) {
    IniFile file = Parse("[S]\nA =  spaced value  \nB=\"quoted \"\nC='x'\nD=\"open\nE=" +
                         std::string(600, 'z') + "\ngarbage line without equals\n=empty key\n");
    EXPECT_EQ(file.GetString("S", "A"), "spaced value");
    EXPECT_EQ(file.GetString("S", "B"), "quoted ");
    EXPECT_EQ(file.GetString("S", "C"), "x");
    EXPECT_EQ(file.GetString("S", "D"), "\"open");
    EXPECT_EQ(file.GetString("S", "E").size(), 511u);
    EXPECT_EQ(file.GetString("S", "missing", "dflt"), "dflt");
}

TEST(IniFileTest, WritingAKeyKeepsEverythingElse) {
    IniFile file = Parse("; head\r\n[A]\r\nx=1\r\n; note\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
    file.SetInt("a", "X", 10);  // replaced in place, keeping the file's spelling of the section
    file.SetString("A", "w", "new");
    file.SetString("C", "k", "v");
    EXPECT_EQ(
        file.Text(),
        "; head\r\n[A]\r\nX=10\r\n; note\r\ny=2\r\nw=new\r\n\r\n[B]\r\nz=3\r\n\r\n[C]\r\nk=v\r\n");
}

TEST(IniFileTest, LineBreaksInAValueCannotForgeKeys) {
    IniFile file = Parse("[A]\n");
    file.SetString("A", "Title_0", "x\r\n[Evil]\nId_0=5");
    EXPECT_EQ(file.GetString("A", "Title_0"), "x  [Evil] Id_0=5");
    EXPECT_EQ(file.Keys("Evil").size(), 0u);
}

// A changed line goes in the encoding of the file it is written into: a UTF-8 file stays
// UTF-8, so its other lines do not turn into Windows-1251 mojibake, and a Windows-1251 file
// stays what a Windows station reads.
TEST(IniFileTest, ReadsUtf8OrWindows1251AndKeepsTheFilesEncoding) {
    test::TempDir dir;
    const std::filesystem::path path = dir / "s.ini";
    const struct {
        const char* what;
        std::string bytes;
        const char* title;  // as read
        std::string pump;   // "Насос" as a changed line of this file holds it
    } files[] = {
        {"Windows-1251", "[S]\r\nTitle=\xCA\xEE\xF2\xE5\xEB\r\n", "Котел", "\xCD\xE0\xF1\xEE\xF1"},
        {"UTF-8 with BOM", "\xEF\xBB\xBF[S]\nTitle=Котел\n", "Котел", "Насос"},
        {"UTF-8", "[S]\nTitle=Котел\n", "Котел", "Насос"},
        {"ASCII", "[S]\nTitle=Kotel\n", "Kotel", "\xCD\xE0\xF1\xEE\xF1"},
    };
    for (const auto& [what, bytes, title, pump] : files) {
        SCOPED_TRACE(what);
        test::WriteFile(path, bytes);
        IniFile file(path);
        ASSERT_TRUE(file.Load());
        EXPECT_EQ(file.GetString("S", "Title"), title);
        file.SetString("S", "Name", "Насос");
        ASSERT_TRUE(file.Save());
        const std::string saved = test::ReadFile(path);
        EXPECT_TRUE(saved.starts_with(bytes)) << saved;  // every byte read kept
        EXPECT_EQ(saved.substr(bytes.size()),
                  "Name=" + pump + (bytes.find("\r\n") != std::string::npos ? "\r\n" : "\n"));
        IniFile reread(path);
        ASSERT_TRUE(reread.Load());
        EXPECT_EQ(reread.GetString("S", "Name"), "Насос");
        EXPECT_EQ(reread.GetString("S", "Title"), title);
    }
}

// What the station reads and writes back unchanged is the file, byte for byte: its line ends,
// its byte-order mark, a last line without a line end, its spelling of names and blanks, and
// bytes Windows-1251 leaves undefined.
TEST(IniFileTest, AFileSavedWithNothingChangedKeepsEveryByte) {
    const std::string files[] = {
        "[Common]\r\nN=1\r\n[Connection]\r\nTitle_0=\xCA\xEE\x98\xF2\xE5\xEB\r\nTitle_1=\xC0\r\n",
        "[S]\nTitle=Котельная №2\n",
        "\xEF\xBB\xBF[S]\r\nTitle=Котел\r\n",
        "\xEF\xBB\xBF[S]\r\nTitle=\xCA\xEE\r\n",  // a mark before Windows-1251 bytes
        "; odd\r\n[cOmMoNsEtTiNgS]\r\n  openonalarm =  0 \r\nASKONCLOSE=1\n[x]\r\nk=v",
        "[S]\r\nA=1\nB=2\r\r\n\r\n\n",
        "",
    };
    test::TempDir dir;
    const std::filesystem::path path = dir / "s.ini";
    for (const std::string& bytes : files) {
        test::WriteFile(path, bytes);
        IniFile file(path);
        ASSERT_TRUE(file.Load());
        // Writing what the file holds already is no change.
        for (const char* section : {"Common", "Connection", "S", "CommonSettings", "X"}) {
            for (const std::string& key : file.Keys(section)) {
                file.SetString(section, key, file.GetString(section, key));
            }
        }
        EXPECT_FALSE(file.IsModified()) << bytes;
        ASSERT_TRUE(file.Save());
        EXPECT_EQ(test::ReadFile(path), bytes);
    }
}

// A setting that changed changes its own line and nothing else.
TEST(IniFileTest, AChangedKeyChangesOnlyItsLine) {
    const struct {
        const char* what;
        std::string before;
        const char* section;
        const char* key;
        std::string value;
        std::string after;
    } cases[] = {
        {"beside an undefined byte", "[C]\r\nCount=1\r\nTitle_0=\xCA\xEE\x98\r\n", "c", "COUNT",
         "2", "[C]\r\nCOUNT=2\r\nTitle_0=\xCA\xEE\x98\r\n"},
        {"a title read with an undefined byte, moved",
         "[C]\r\nTitle_0=\xC0\r\nTitle_1=\xCA\xEE\x98\r\n", "C", "Title_0", "Ко\xEF\xBF\xBD",
         "[C]\r\nTitle_0=\xCA\xEE\x98\r\nTitle_1=\xCA\xEE\x98\r\n"},
        {"odd case", "[commonsettings]\r\n openonalarm = 0 \r\nx=1\r\n", "CommonSettings",
         "OpenOnAlarm", "1", "[commonsettings]\r\nOpenOnAlarm=1\r\nx=1\r\n"},
        {"its own line end kept", "[S]\r\nA=1\nB=2\r\n", "S", "A", "3", "[S]\r\nA=3\nB=2\r\n"},
        {"after a last line without a line end", "[S]\nA=1", "S", "B", "2", "[S]\nA=1\nB=2\n"},
        {"a last line without a line end", "[S]\r\nA=1", "S", "A", "2", "[S]\r\nA=2"},
        {"UTF-8 file", "[S]\nTitle=Котел\nA=1\n", "S", "A", "Ёлка", "[S]\nTitle=Котел\nA=Ёлка\n"},
        {"new section", "[S]\r\nTitle=\xCA\xEE\r\n", "Новый", "K", "v",
         "[S]\r\nTitle=\xCA\xEE\r\n\r\n[\xCD\xEE\xE2\xFB\xE9]\r\nK=v\r\n"},
    };
    test::TempDir dir;
    const std::filesystem::path path = dir / "s.ini";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFile(path, c.before);
        IniFile file(path);
        ASSERT_TRUE(file.Load());
        file.SetString(c.section, c.key, c.value);
        EXPECT_TRUE(file.IsModified());
        ASSERT_TRUE(file.Save());
        EXPECT_EQ(test::ReadFile(path), c.after);
        IniFile reread(path);
        ASSERT_TRUE(reread.Load());
        EXPECT_EQ(reread.GetString(c.section, c.key), c.value);
    }
}

// A Windows-1251 file cannot take a character that code page lacks without a Windows station
// reading it as something else: the save is refused and the file stays as it was.
TEST(IniFileTest, AWindows1251FileRefusesACharacterItCannotHold) {
    test::TempDir dir;
    const std::filesystem::path path = dir / "s.ini";
    const std::string before = "[S]\r\nTitle=\xCA\xEE\r\n";
    test::WriteFile(path, before);
    IniFile file(path);
    ASSERT_TRUE(file.Load());
    file.SetString("S", "Path", "/srv/記録");
    EXPECT_FALSE(file.Save());
    EXPECT_EQ(test::ReadFile(path), before);
}

TEST(IniFileTest, SaveReplacesTheFileWholeAndPrivately) {
    test::TempDir dir;
    const std::filesystem::path path = dir / "s.ini";
    test::WriteFile(path, "[S]\nK=1\n");
    ::chmod(path.c_str(), 0644);
    IniFile file(path);
    file.Load();
    file.SetInt("S", "K", 2);
    ASSERT_TRUE(file.Save());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(test::ReadFile(path), "[S]\nK=2\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "s.ini.tmp"));
}

TEST(IniFileTest, CharactersWithoutAWindows1251FormAreNotLost) {
    test::TempDir dir;
    const std::filesystem::path path = dir / "s.ini";
    IniFile file(path);
    file.SetString("S", "Path", "/srv/記録/Ωμέγα");
    ASSERT_TRUE(file.Save());
    IniFile reread(path);
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.GetString("S", "Path"), "/srv/記録/Ωμέγα");
}

// An empty file is a file with nothing in it, not one that cannot be read: the settings
// store refuses to write over a file it could not read.
TEST(IniFileTest, AnEmptyFileReadsAndTakesAKey) {
    test::TempDir dir;
    const std::filesystem::path path = dir / "s.ini";
    test::WriteFile(path, "");
    IniFile file(path);
    ASSERT_TRUE(file.Load());
    EXPECT_EQ(file.Text(), "");
    file.SetInt("S", "K", 3);
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(test::ReadFile(path), "[S]\r\nK=3\r\n");
}

// Windows-1251 is written only when its bytes read back as the same text: those of "Вё"
// (C2 B8) are well-formed UTF-8 as well, and would come back as "¸".
TEST(IniFileTest, WhatIsSavedReadsBackTheSame) {
    test::TempDir dir;
    const std::filesystem::path path = dir / "s.ini";
    const std::string texts[] = {"Вё", "Котельная №2", "\xEF\xBB\xBF[S]"};
    for (const std::string& text : texts) {
        IniFile file(path);
        file.SetText(text + "\r\n");
        file.SetString("S", "Title", text);
        ASSERT_TRUE(file.Save());
        IniFile reread(path);
        ASSERT_TRUE(reread.Load());
        EXPECT_EQ(reread.Text(), file.Text()) << text;
        EXPECT_EQ(reread.GetString("S", "Title"), text);
    }
}

TEST(IniFileTest, MissingOrUnwritablePlacesFailCleanly) {
    IniFile missing("/nonexistent-dir/none.ini");
    EXPECT_FALSE(missing.Load());
    EXPECT_EQ(missing.GetInt("S", "K", 5), 5);
    missing.SetInt("S", "K", 1);
    EXPECT_FALSE(missing.Save());
}

}  // namespace
}  // namespace tavrin
