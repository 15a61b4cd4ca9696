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
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A changed line in Windows-1251. U+FFFD is what the undefined byte 0x98 reads as, and the
// only way that character gets into a Windows-1251 file: it goes back as that byte, so a
// value read from the file is written back as the bytes it came from.
std::string Cp1251Line(std::string_view text) {
    std::string bytes;
    size_t start = 0;
    for (size_t at = text.find(kReplacement); at != std::string_view::npos;
         at = text.find(kReplacement, start)) {
        bytes += Utf8ToCp1251(text.substr(start, at - start));
        bytes += '\x98';
        start = at + kReplacement.size();
    }
    bytes += Utf8ToCp1251(text.substr(start));
    return bytes;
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
    modified_ = false;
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
    std::string_view bytes = raw;
    bom_ = bytes.starts_with(kUtf8Bom);
    if (bom_) {
        bytes.remove_prefix(kUtf8Bom.size());
    }
    const bool utf8 = IsValidUtf8(bytes);
    encoding_ = !utf8 ? Encoding::kCp1251 : IsAscii(bytes) ? Encoding::kAscii : Encoding::kUtf8;
    lines_ = SplitLines(bytes, !utf8);
    lineEnd_ =
        bytes.find('\n') == std::string_view::npos || bytes.find("\r\n") != std::string_view::npos
            ? "\r\n"
            : "\n";
    return true;
}

std::vector<IniFile::Line> IniFile::SplitLines(std::string_view bytes, bool cp1251) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t newline = bytes.find('\n', start);
        const size_t stop = newline == std::string_view::npos ? bytes.size() : newline + 1;
        Line line;
        line.bytes = std::string(bytes.substr(start, stop - start));
        if (line.bytes.ends_with("\r\n")) {
            line.end = "\r\n";
        } else if (line.bytes.ends_with('\n')) {
            line.end = "\n";
        }
        line.bytes.resize(line.bytes.size() - line.end.size());
        // Line feeds are single bytes in both encodings, so a line decodes on its own.
        line.text = cp1251 ? Cp1251ToUtf8(line.bytes) : line.bytes;
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
        }
        line.kept = true;
        lines.push_back(std::move(line));
        start = stop;
    }
    return lines;
}

void IniFile::SetText(std::string_view utf8) {
    indexed_ = false;
    bom_ = false;
    encoding_ = Encoding::kAscii;
    modified_ = !utf8.empty();
    lineEnd_ =
        utf8.find('\n') == std::string_view::npos || utf8.find("\r\n") != std::string_view::npos
            ? "\r\n"
            : "\n";
    lines_ = SplitLines(utf8, false);
    // Not read from a file: every line is the station's own.
    for (Line& line : lines_) {
        line.kept = false;
        line.end = lineEnd_;
    }
}

std::string IniFile::Text() const {
    std::string text;
    for (const Line& line : lines_) {
        text += line.text;
        // A line feed alone would make a carriage return at the end of the line its end.
        text += line.text.ends_with('\r') ? std::string_view("\r\n") : std::string_view(lineEnd_);
    }
    return text;
}

bool IniFile::Save() const {
    for (const Form form : FormsToTry()) {
        const std::string bytes = Serialise(form);
        if (ReadsBackTheSame(bytes)) {
            return ReplaceFileAtomically(path_.string(), bytes, 0600);
        }
    }
    return false;
}

// The changed lines go in the encoding of the lines kept:
// - Windows-1251 lines kept: Windows-1251, as a Windows station writes the file. A character
//   that code page lacks cannot be written without turning the file into something a Windows
//   station reads as mojibake, so the save fails instead.
// - UTF-8 lines kept (a file the station reads as UTF-8): UTF-8. A single Windows-1251 line
//   would make the file's bytes invalid UTF-8, and every other line would then read as
//   Windows-1251 mojibake; recoding the whole file would change bytes nobody changed.
// - Only ASCII kept (a new file, or one nothing tells): Windows-1251 when its bytes read back
//   the same; they do not when the text has characters that code page lacks, or when they
//   happen to be well-formed UTF-8 ("Вё" is C2 B8, which reads as "¸"): then UTF-8, with a
//   byte-order mark when the text itself starts with one.
std::vector<IniFile::Form> IniFile::FormsToTry() const {
    const bool asciiKept = std::all_of(lines_.begin(), lines_.end(), [](const Line& line) {
        return !line.kept || IsAscii(line.bytes);
    });
    // A byte-order mark says UTF-8 where the lines do not.
    const Encoding kept = !asciiKept ? encoding_ : bom_ ? Encoding::kUtf8 : Encoding::kAscii;
    switch (kept) {
        case Encoding::kCp1251:
            return {{false, bom_}};
        case Encoding::kUtf8:
            return {{true, bom_}, {true, true}};
        case Encoding::kAscii:
            break;
    }
    return {{false, false}, {true, false}, {true, true}};
}

std::string IniFile::Serialise(Form form) const {
    std::string bytes = form.bom ? std::string(kUtf8Bom) : std::string();
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        bytes += line.kept ? line.bytes : form.utf8 ? line.text : Cp1251Line(line.text);
        // A last line without a line end gets one when a line is added after it.
        std::string_view end = line.end;
        if (end.empty() && i + 1 < lines_.size()) {
            end = lineEnd_;
        }
        // A line feed right after a carriage return would read as CR LF, taking that
        // carriage return for part of the line's end.
        if (end == "\n" && bytes.ends_with('\r')) {
            end = "\r\n";
        }
        bytes += end;
    }
    return bytes;
}

bool IniFile::ReadsBackTheSame(std::string_view bytes) const {
    if (bytes.starts_with(kUtf8Bom)) {
        bytes.remove_prefix(kUtf8Bom.size());
    }
    const std::vector<Line> lines = SplitLines(bytes, !IsValidUtf8(bytes));
    return std::equal(lines.begin(), lines.end(), lines_.begin(), lines_.end(),
                      [](const Line& read, const Line& line) { return read.text == line.text; });
}

void IniFile::BuildIndex() const {
    index_.clear();
    Section* current = nullptr;
    for (size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (SectionName(lines_[i].text, name)) {
            auto [at, added] = index_.try_emplace(Lower(name), Section{{i, i + 1}, {}});
            current = added ? &at->second : nullptr;  // a repeated section is not read
            continue;
        }
        if (current == nullptr) {
            continue;
        }
        current->range.end = i + 1;
        std::string_view text = lines_[i].text;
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
    std::string_view text = lines_[line].text;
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
        std::string_view text = lines_[i].text;
        size_t eq = text.find('=');
        if (!Trim(text).starts_with(';') && eq != std::string_view::npos) {
            keys.emplace_back(Trim(text.substr(0, eq)));
        }
    }
    return keys;
}

void IniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
    // A line break inside a value would start a new line of the file and could forge keys.
    std::string written(value);
    std::replace_if(
        written.begin(), written.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    Line entry{std::string(key) + "=" + written, {}, lineEnd_, false};
    const Section* found = FindSection(section);
    if (found == nullptr) {
        if (!lines_.empty() && !Trim(lines_.back().text).empty()) {
            lines_.push_back({{}, {}, lineEnd_, false});
        }
        lines_.push_back({"[" + std::string(section) + "]", {}, lineEnd_, false});
        lines_.push_back(std::move(entry));
        indexed_ = false;
        modified_ = true;
        return;
    }
    size_t line = 0;
    std::string old;
    if (FindKey(*found, key, line, old)) {
        if (old == written) {
            return;
        }
        // Same key on the same line: the index still holds, and the line keeps its own end.
        entry.end = lines_[line].end;
        lines_[line] = std::move(entry);
        modified_ = true;
        return;
    }
    const Range range = found->range;
    indexed_ = false;
    modified_ = true;
    // A new key goes after the section's last non-blank line, keeping blank separators.
    size_t at = range.end;
    while (at > range.header + 1 && Trim(lines_[at - 1].text).empty()) {
        --at;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
}

void IniFile::SetInt(std::string_view section, std::string_view key, int32_t value) {
    SetString(section, key, std::to_string(value));
}

}  // namespace tavrin
