/*
 * Checks conversion between Windows-1251 and UTF-8, and the helpers that count, cut, validate and
 * repair UTF-8. Fixed tables pin known pairs, and a pass over every byte value compares the
 * results with iconv. Bad input is marked, not refused: a byte without a character becomes U+FFFD,
 * and what Windows-1251 cannot hold becomes '?'. Such data does not survive a trip both ways,
 * which is why 0x98 is handled apart.
 */
#include "platform/cp1251.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <optional>
#include <string>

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
        // 0x98 would become U+FFFD on the way out and '?' on the way back, so it cannot make the
        // round trip.
        if (byte != 0x98) {  // no character
            bytes += static_cast<char>(byte);
        }
    }
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(bytes)), bytes);
}

// glibc's own converter, which nobody here wrote: nullopt where it finds no character.
std::optional<std::string> Iconv(const char* to, const char* from, std::string in) {
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "no converter from " << from << " to " << to;
        return std::nullopt;
    }
    // Sixteen bytes are ample because callers pass one character at a time; a longer text could
    // fail with E2BIG, which the errno check below would report.
    std::string out(16, '\0');
    char* inAt = in.data();
    size_t inLeft = in.size();
    char* outAt = out.data();
    size_t outLeft = out.size();
    const size_t done = ::iconv(cd, &inAt, &inLeft, &outAt, &outLeft);
    // Taken before iconv_close, which may overwrite errno.
    const int error = errno;
    ::iconv_close(cd);
    if (done == static_cast<size_t>(-1)) {
        EXPECT_EQ(error, EILSEQ);
        return std::nullopt;
    }
    // outLeft is the room iconv did not use: a character of two bytes leaves 14, and 16 - 14 cuts
    // the result to 2.
    out.resize(out.size() - outLeft);
    return out;
}

// Every byte, both ways, against glibc's converter. The one byte it has no character for,
// 0x98, reads here as U+FFFD, and U+FFFD, which it cannot write either, is written as '?'.
TEST(Cp1251Test, EveryByteConvertsAsGlibcConvertsIt) {
    // An int counter can pass 0xFF and end the loop; an unsigned char would wrap to 0 and never
    // stop.
    for (int value = 0; value <= 0xFF; ++value) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << value);
        const std::string byte(1, static_cast<char>(value));
        const std::optional<std::string> utf8 = Iconv("UTF-8", "CP1251", byte);
        if (!utf8) {
            EXPECT_EQ(value, 0x98);
            EXPECT_EQ(Cp1251ToUtf8(byte), "\xEF\xBF\xBD");
            continue;
        }
        EXPECT_EQ(Cp1251ToUtf8(byte), *utf8);
        EXPECT_EQ(Utf8ToCp1251(*utf8), byte);
        EXPECT_EQ(Iconv("CP1251", "UTF-8", Cp1251ToUtf8(byte)), byte);
    }
    EXPECT_EQ(Iconv("CP1251", "UTF-8", "\xEF\xBF\xBD"), std::nullopt);
    EXPECT_EQ(Utf8ToCp1251("\xEF\xBF\xBD"), "?");
}

TEST(Cp1251Test, UnmappableBytesAndCharactersAreMarked) {
    EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToCp1251("a中b"), "a?b");
    // The literal is split because a hex escape swallows every hex digit after it, and 'b' is one.
    EXPECT_EQ(Utf8ToCp1251("a\xFF"
                           "b"),
              "a?b");                           // malformed UTF-8
    EXPECT_EQ(Utf8ToCp1251("\xC0\xAF"), "??");  // overlong '/'
}

TEST(Cp1251Test, CountsAndCutsCharactersNotBytes) {
    // Six Cyrillic letters of two bytes each and two digits make 14 bytes but 8 characters.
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
        // U+FFFD is itself well-formed UTF-8, so the marks that repairing puts in must pass
        // validation too.
        EXPECT_TRUE(IsValidUtf8(RepairUtf8(bytes)));
    }
}

}  // namespace
}  // namespace tavrin
