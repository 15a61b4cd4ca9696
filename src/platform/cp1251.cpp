/*
 * Converts between Windows-1251 and UTF-8 and checks, counts and cuts UTF-8 text. Everything that
 * reads UTF-8 steps through it with DecodeUtf8, which moves the position by at least one byte even
 * on malformed input, so the loops end and agree on what counts as one character. The callers
 * differ only in what they do with a malformed byte: replace it, count it or reject the text.
 */
#include "platform/cp1251.h"

#include <array>
#include <cstdint>
#include <optional>

namespace tavrin {
namespace {

// Code points of bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Three bytes are the longest form needed, because callers pass only ASCII, kHighHalf entries or
// U+FFFD, all below 0x10000. U+0410, for example, becomes D0 90.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one well-formed UTF-8 character at `pos`; advances pos by the bytes consumed
// (one byte for a malformed start, which then yields nothing).
std::optional<char32_t> DecodeUtf8(std::string_view s, size_t& pos) {
    // Goes through uint8_t because char may be signed, which would spoil the comparisons and
    // shifts below.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    uint8_t lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length; a smaller result is an overlong form, such
    // as C0 80 for zero.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        // A stray continuation byte (80..BF) or a lead of F8 and above.
        ++pos;
        return std::nullopt;
    }
    if (pos + length > s.size()) {
        ++pos;
        return std::nullopt;
    }
    for (int i = 1; i < length; ++i) {
        uint8_t next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            // Only the lead is skipped, so the byte that broke the sequence is read afresh: E2 82
            // 41 gives two malformed bytes and then 'A'.
            ++pos;
            return std::nullopt;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return std::nullopt;
    }
    pos += length;
    return cp;
}

// The table index plus 0x80 is the byte: U+0410 stands at index 64 and gives 0xC0. U+FFFD is
// refused although the table holds it for 0x98, so it becomes '?' like any other character without
// a byte.
char EncodeCp1251(char32_t cp) {
    if (cp < 0x80) {
        return static_cast<char>(cp);
    }
    for (size_t i = 0; i < kHighHalf.size(); ++i) {
        if (kHighHalf[i] == cp && cp != 0xFFFD) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    // Enough for Cyrillic letters, which take two bytes each; three-byte characters such as U+2116
    // may make the string grow.
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        auto b = static_cast<uint8_t>(c);
        AppendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{kHighHalf[b - 0x80]});
    }
    return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        std::optional<char32_t> cp = DecodeUtf8(utf8, pos);
        out += cp ? EncodeCp1251(*cp) : '?';
    }
    return out;
}

size_t Utf8Length(std::string_view utf8) {
    size_t count = 0;
    size_t pos = 0;
    while (pos < utf8.size()) {
        // The result is not needed, only the step it takes, so a malformed byte adds one just as a
        // character does.
        DecodeUtf8(utf8, pos);
        ++count;
    }
    return count;
}

bool IsValidUtf8(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        if (!DecodeUtf8(bytes, pos)) {
            return false;
        }
    }
    return true;
}

std::string ToValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t start = pos;
        if (DecodeUtf8(bytes, pos)) {
            // Copies the original bytes, since a well-formed character needs no re-encoding.
            out.append(bytes.substr(start, pos - start));
        } else {
            // One malformed byte becomes three here, so the result can be longer than the input.
            AppendUtf8(out, 0xFFFD);
        }
    }
    return out;
}

// Cuts only where a decoding step ended, so a well-formed character is never split. A count beyond
// the text's length gives the whole text, and malformed bytes within the prefix are kept as they
// are.
std::string Utf8Prefix(std::string_view utf8, size_t count) {
    size_t pos = 0;
    for (size_t i = 0; i < count && pos < utf8.size(); ++i) {
        DecodeUtf8(utf8, pos);
    }
    return std::string(utf8.substr(0, pos));
}

}  // namespace tavrin
