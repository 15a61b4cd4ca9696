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

TEST(IniFileTest, ReadsUtf8OrWindows1251AndWritesWindows1251) {
    test::TempDir dir;
    const std::filesystem::path path = dir / "s.ini";
    const std::pair<std::string, std::string> files[] = {
        {"[S]\r\nTitle=\xCA\xEE\xF2\xE5\xEB\r\n", "Котел"},  // Windows-1251
        {"\xEF\xBB\xBF[S]\nTitle=Котел\n", "Котел"},         // UTF-8 with BOM
        {"[S]\nTitle=Котел\n", "Котел"},                     // UTF-8
    };
    for (const auto& [bytes, title] : files) {
        test::WriteFile(path, bytes);
        IniFile file(path);
        ASSERT_TRUE(file.Load());
        EXPECT_EQ(file.GetString("S", "Title"), title);
        file.SetInt("S", "N", 1);
        ASSERT_TRUE(file.Save());
        std::string saved = test::ReadFile(path);
        EXPECT_NE(saved.find("Title=\xCA\xEE\xF2\xE5\xEB"), std::string::npos) << saved;
    }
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
