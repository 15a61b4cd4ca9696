/*
 * Checks how passwords are sealed with a key file and opened again. Protect makes the key on first
 * use, in the directory given to the constructor, and returns a text marked as protected.
 * Unprotect needs that same key and gives nullopt when the key or the sealed text is unusable. A
 * value without the mark comes back unchanged, so a password stored in plain form still reads.
 */
#include "platform/password_protector.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace tavrin {
namespace {

TEST(PasswordProtectorTest, ProtectedFormOpensWithTheSameKeyOnly) {
    test::TempDir dir;
    PasswordProtector mine(dir / "mine");
    std::optional<std::string> sealed = mine.Protect("Пароль1");
    ASSERT_TRUE(sealed.has_value());
    EXPECT_TRUE(PasswordProtector::IsProtected(*sealed));
    EXPECT_EQ(sealed->find("Пароль1"), std::string::npos);
    EXPECT_EQ(mine.Unprotect(*sealed), "Пароль1");

    PasswordProtector someoneElse(dir / "other");
    EXPECT_EQ(someoneElse.Unprotect(*sealed), std::nullopt);
}

TEST(PasswordProtectorTest, KeyFileIsPrivateToItsOwner) {
    test::TempDir dir;
    PasswordProtector protector(dir / "conf");
    ASSERT_TRUE(protector.Protect("x").has_value());
    struct stat info {};
    // The test never makes the conf directory, so Protect has to create it along with the key.
    ASSERT_EQ(::stat((dir / "conf" / "password.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
}

TEST(PasswordProtectorTest, PlainValuesPassAndDamagedOnesGiveNothing) {
    test::TempDir dir;
    PasswordProtector protector(dir.Path());
    std::string sealed = protector.Protect("1234").value();
    std::string flipped = sealed;
    // Base64 padding takes at most the last two characters, so the third from the end is not
    // padding; choosing between A and B makes sure the character really changes.
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == 'A' ? 'B' : 'A';

    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"1234", "1234"},
        {"", ""},
        {"TVP1:", std::nullopt},
        {"TVP1:not base64 at all!", std::nullopt},
        {"TVP1:AAAA", std::nullopt},  // shorter than nonce and tag
        {flipped, std::nullopt},
    };
    for (const auto& [stored, expected] : cases) {
        EXPECT_EQ(protector.Unprotect(stored), expected) << stored;
    }
}

TEST(PasswordProtectorTest, OpeningNeverCreatesAKey) {
    test::TempDir dir;
    std::string sealed = PasswordProtector(dir / "mine").Protect("1234").value();

    PasswordProtector fresh(dir / "fresh");
    EXPECT_EQ(fresh.Unprotect(sealed), std::nullopt);
    // A key made now could not open text sealed under another one, so opening must leave no key
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "fresh" / "password.key"));
}

// A key name that exists but cannot be read (here a link to nowhere) once sent the key
// loader round in circles until the stack ran out.
TEST(PasswordProtectorTest, UnreadableKeyGivesNoPasswordAndNoKey) {
    test::TempDir dir;
    std::string sealed = PasswordProtector(dir / "mine").Protect("1234").value();
    std::filesystem::create_directories(dir / "broken");
    std::filesystem::create_symlink(dir / "nowhere" / "key", dir / "broken" / "password.key");

    PasswordProtector broken(dir / "broken");
    EXPECT_EQ(broken.Unprotect(sealed), std::nullopt);
    EXPECT_EQ(broken.Protect("1234"), std::nullopt);
    // Protect must fail without creating the directory the link points into.
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
    // A plain value needs no key, so an unreadable key file does not block it.
    EXPECT_EQ(broken.Unprotect("plain"), "plain");
}

}  // namespace
}  // namespace tavrin
