/*
 * Checks recorded CSV files byte by byte for whole lines and a constant number of separators.
 * CheckCsvDirectory passes each regular file through ReadAll to CheckCsvBytes, which cuts it into
 * lines and has LineProblem judge the complete ones; an empty string from there means the line is
 * well formed. One CsvCheck gathers the counts over the files, and the first problem ends the
 * whole check.
 */
#include "csv_check.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

namespace tavrin::soak {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
    // Binary mode keeps the CR bytes that LineProblem looks for.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string LineProblem(const std::string& line, size_t separators, bool isHeader) {
    if (line.empty() || line.back() != '\r') {
        return "does not end in CR LF";
    }
    if (std::count(line.begin(), line.end(), '\r') != 1) {
        return "holds a stray CR";
    }
    const size_t count = static_cast<size_t>(std::count(line.begin(), line.end(), ';'));
    if (!isHeader && count != separators) {
        return "has " + std::to_string(count) + " \";\", the header " + std::to_string(separators);
    }
    return {};
}

}  // namespace

bool CheckCsvBytes(const std::string& bytes, const std::string& name, CsvCheck& check) {
    size_t separators = 0;
    size_t start = 0;
    for (uint64_t number = 1; start < bytes.size(); ++number) {
        const size_t end = bytes.find('\n', start);
        const std::string line =
            bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string problem = end == std::string::npos ? "is cut short (no line end)"
                                                       : LineProblem(line, separators, number == 1);
        if (!problem.empty()) {
            check.problem = name + ": line " + std::to_string(number) + " " + problem;
            return false;
        }
        if (number == 1) {
            separators = static_cast<size_t>(std::count(line.begin(), line.end(), ';'));
        } else {
            ++check.rows;
        }
        // Not reached with end at npos, since a missing line end has already returned.
        start = end + 1;
    }
    return true;
}

CsvCheck CheckCsvDirectory(const std::filesystem::path& directory) {
    CsvCheck check;
    std::set<std::filesystem::path> files;  // sorted, so the problem reported is repeatable
    std::error_code error;
    // With the error code, a directory that cannot be opened gives no entries instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (entry.is_regular_file()) {
            files.insert(entry.path());
        }
    }
    for (const std::filesystem::path& path : files) {
        ++check.files;
        if (!CheckCsvBytes(ReadAll(path), path.filename().string(), check)) {
            break;
        }
    }
    return check;
}

}  // namespace tavrin::soak
