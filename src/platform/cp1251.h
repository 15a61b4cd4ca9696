#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrin {

// Controller records, passwords, CSV files and the settings file carry Windows-1251 bytes;
// inside the station every text is UTF-8.

// Every byte maps; 0x98, which has no character, becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view bytes);
// Characters without a Windows-1251 form, and malformed UTF-8, become '?'.
std::string Utf8ToCp1251(std::string_view utf8);
// Number of characters (malformed bytes count one each).
size_t Utf8Length(std::string_view utf8);
// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view bytes);
// The bytes as well-formed UTF-8: each byte that starts no well-formed character becomes
// U+FFFD, everything else is kept.
std::string ToValidUtf8(std::string_view bytes);
// The first `count` characters of a UTF-8 text.
std::string Utf8Prefix(std::string_view utf8, size_t count);

}  // namespace tavrin
