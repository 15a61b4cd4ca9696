#include "platform/cp1251.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(Cp1251Test, ConvertsBothWays) {
    const std::pair<std::string, std::string> cases[] = {
        {"CO-1", "CO-1"},
        {"\xCA\xEE\xED\xF2\xF0\xEE\xEB\xEB\xE5\xF0", "Контроллер"},
        {"\xA8\xB8\xB9", "Ёё№"},
        {"\x88\x96\xAB\xBB", "€–«»"},
        {"", ""},
    };
    for (const auto& [bytes, utf8] : cases) {
        EXPECT_EQ(Cp1251ToUtf8(bytes), utf8);
        EXPECT_EQ(Utf8ToCp1251(utf8), bytes) << utf8;
    }
}

TEST(Cp1251Test, UnmappableBytesAndCharactersAreMarked) {
    EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToCp1251("a中b"), "a?b");
    EXPECT_EQ(Utf8ToCp1251("a\xFF"
                           "b"),
              "a?b");                           // malformed UTF-8
    EXPECT_EQ(Utf8ToCp1251("\xC0\xAF"), "??");  // overlong '/'
}

TEST(Cp1251Test, CountsAndCutsCharactersNotBytes) {
    EXPECT_EQ(Utf8Length("Пароль12"), 8u);
    EXPECT_EQ(Utf8Prefix("Пароль12345", 8), "Пароль12");
    EXPECT_TRUE(IsValidUtf8("Пароль"));
    EXPECT_FALSE(IsValidUtf8("\xCF\xE0\xF0\xEE\xEB\xFC"));  // the same word in Windows-1251
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));              // surrogate
}

// Text that leaves the station where UTF-8 is required keeps every well-formed character and
// marks each stray byte.
TEST(Cp1251Test, MalformedBytesBecomeReplacementCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"Котельная \xF0\x9F\x94\xA5", "Котельная \xF0\x9F\x94\xA5"},  // 4-byte kept
        {"\xCA\xEE", "\uFFFD\uFFFD"},                                  // Windows-1251
        {"a\xFF"
         "b",
         "a\uFFFD"
         "b"},
        {"\xC0\xAF", "\uFFFD\uFFFD"},            // overlong '/'
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate
        {"\xD0", "\uFFFD"},                      // cut short at the end
        {"\xE2\x82"
         "A",
         "\uFFFD\uFFFD"
         "A"},  // cut short before a letter
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(ToValidUtf8(bytes), expected) << bytes;
        EXPECT_TRUE(IsValidUtf8(ToValidUtf8(bytes))) << bytes;
    }
}

}  // namespace
}  // namespace tavrin
