#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "platform/atomic_file.h"
#include "platform/cp1251.h"

namespace tavrin {
namespace {

constexpr size_t kMaxValueChars = 511;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The text of a file's bytes: UTF-8 when they are well-formed UTF-8 (a byte-order mark
// dropped), Windows-1251 otherwise.
std::string DecodeFile(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Bom)) {
        bytes.remove_prefix(kUtf8Bom.size());
    }
    return IsValidUtf8(bytes) ? std::string(bytes) : Cp1251ToUtf8(bytes);
}

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Section and key names match without regard to (ASCII) case.
std::string Lower(std::string_view s) {
    std::string lower(s);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// "[name]" gives name; anything else gives false.
bool SectionName(std::string_view line, std::string_view& name) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') {
        return false;
    }
    size_t close = line.find(']');
    if (close == std::string_view::npos) {
        return false;
    }
    name = Trim(line.substr(1, close - 1));
    return true;
}

}  // namespace

bool IniFile::Load() {
    SetText("");
    std::error_code error;
    if (!std::filesystem::is_regular_file(path_, error)) {
        return false;
    }
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        return false;
    }
    // Not `stream << rdbuf()`: it fails on an empty file, which is a file with nothing in it.
    std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return false;
    }
    SetText(DecodeFile(raw));
    return true;
}

void IniFile::SetText(std::string_view utf8) {
    lines_.clear();
    indexed_ = false;
    lineEnd_ =
        utf8.find('\n') == std::string_view::npos || utf8.find("\r\n") != std::string_view::npos
            ? "\r\n"
            : "\n";
    size_t start = 0;
    while (start < utf8.size()) {
        size_t end = utf8.find('\n', start);
        std::string_view line =
            utf8.substr(start, end == std::string_view::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines_.emplace_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
}

std::string IniFile::Text() const {
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += lineEnd_;
    }
    return text;
}

bool IniFile::Save() const {
    // Windows-1251, as a Windows station writes it, whenever those bytes read back as the
    // same text. They do not when the text has characters that code page lacks, or when they
    // happen to be well-formed UTF-8 ("Вё" is C2 B8, which reads as "¸"): then UTF-8, with a
    // byte-order mark when the text itself starts with one.
    const std::string text = Text();
    const std::string cp1251 = Utf8ToCp1251(text);
    std::string bytes = DecodeFile(cp1251) == text ? cp1251 : text;
    if (DecodeFile(bytes) != text) {
        bytes.insert(0, kUtf8Bom);
    }
    return ReplaceFileAtomically(path_.string(), bytes, 0600);
}

void IniFile::BuildIndex() const {
    index_.clear();
    Section* current = nullptr;
    for (size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (SectionName(lines_[i], name)) {
            auto [at, added] = index_.try_emplace(Lower(name), Section{{i, i + 1}, {}});
            current = added ? &at->second : nullptr;  // a repeated section is not read
            continue;
        }
        if (current == nullptr) {
            continue;
        }
        current->range.end = i + 1;
        std::string_view text = lines_[i];
        const size_t eq = text.find('=');
        if (eq != std::string_view::npos && !Trim(text).starts_with(';')) {
            current->keys.try_emplace(Lower(Trim(text.substr(0, eq))), i);
        }
    }
    indexed_ = true;
}

const IniFile::Section* IniFile::FindSection(std::string_view section) const {
    if (!indexed_) {
        BuildIndex();
    }
    auto at = index_.find(Lower(section));
    return at == index_.end() ? nullptr : &at->second;
}

bool IniFile::FindKey(const Section& section, std::string_view key, size_t& line,
                      std::string& value) const {
    auto at = section.keys.find(Lower(key));
    if (at == section.keys.end()) {
        return false;
    }
    line = at->second;
    std::string_view text = lines_[line];
    value = std::string(Trim(text.substr(text.find('=') + 1)));
    return true;
}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view fallback) const {
    const Section* found = FindSection(section);
    size_t line = 0;
    std::string value;
    if (found == nullptr || !FindKey(*found, key, line, value)) {
        return std::string(fallback);
    }
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return Utf8Prefix(value, kMaxValueChars);
}

int32_t IniFile::GetInt(std::string_view section, std::string_view key, int32_t fallback) const {
    const Section* found = FindSection(section);
    size_t line = 0;
    std::string value;
    if (found == nullptr || !FindKey(*found, key, line, value)) {
        return fallback;
    }
    size_t pos = 0;
    bool negative = false;
    if (pos < value.size() && (value[pos] == '-' || value[pos] == '+')) {
        negative = value[pos] == '-';
        ++pos;
    }
    uint32_t result = 0;
    for (; pos < value.size() && std::isdigit(static_cast<unsigned char>(value[pos])); ++pos) {
        result = result * 10u + static_cast<uint32_t>(value[pos] - '0');
    }
    return static_cast<int32_t>(negative ? 0u - result : result);
}

std::optional<size_t> IniFile::KeyLine(std::string_view section, std::string_view key) const {
    const Section* found = FindSection(section);
    size_t line = 0;
    std::string value;
    if (found == nullptr || !FindKey(*found, key, line, value)) {
        return std::nullopt;
    }
    return line;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    const Section* found = FindSection(section);
    if (found == nullptr) {
        return keys;
    }
    const Range range = found->range;
    for (size_t i = range.header + 1; i < range.end; ++i) {
        std::string_view text = lines_[i];
        size_t eq = text.find('=');
        if (!Trim(text).starts_with(';') && eq != std::string_view::npos) {
            keys.emplace_back(Trim(text.substr(0, eq)));
        }
    }
    return keys;
}

void IniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
    // A line break inside a value would start a new line of the file and could forge keys.
    std::string entry = std::string(key) + "=" + std::string(value);
    std::replace_if(
        entry.begin(), entry.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    const Section* found = FindSection(section);
    if (found == nullptr) {
        if (!lines_.empty() && !Trim(lines_.back()).empty()) {
            lines_.emplace_back();
        }
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(entry);
        indexed_ = false;
        return;
    }
    size_t line = 0;
    std::string old;
    if (FindKey(*found, key, line, old)) {
        lines_[line] = entry;  // same key on the same line: the index still holds
        return;
    }
    const Range range = found->range;
    indexed_ = false;
    // A new key goes after the section's last non-blank line, keeping blank separators.
    size_t at = range.end;
    while (at > range.header + 1 && Trim(lines_[at - 1]).empty()) {
        --at;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), entry);
}

void IniFile::SetInt(std::string_view section, std::string_view key, int32_t value) {
    SetString(section, key, std::to_string(value));
}

}  // namespace tavrin
