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

TEST(Cp1251Test, EveryByteOfTheHighHalfComesBackAsItWas) {
    std::string bytes;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        if (byte != 0x98) {  // no character
            bytes += static_cast<char>(byte);
        }
    }
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(bytes)), bytes);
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

TEST(Cp1251Test, RepairingKeepsWellFormedTextAndMarksEachMalformedByte) {
    const std::pair<std::string, std::string> cases[] = {
        {"Котельная 5", "Котельная 5"},
        {"a\xF0\x9F\x94\xA5!", "a\xF0\x9F\x94\xA5!"},  // four bytes kept whole
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\xCF\xE0", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // Windows-1251 bytes
        {"ok\xD0", "ok\xEF\xBF\xBD"},              // cut in the middle of a character
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"", ""},
    };
    for (const auto& [bytes, repaired] : cases) {
        EXPECT_EQ(RepairUtf8(bytes), repaired);
        EXPECT_TRUE(IsValidUtf8(RepairUtf8(bytes)));
    }
}

}  // namespace
}  // namespace tavrin
