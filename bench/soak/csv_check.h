#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tavrin::soak {

// What the recording directory holds after a run.
struct CsvCheck {
    int files = 0;
    uint64_t rows = 0;    // lines after each file's header
    std::string problem;  // the first malformed line found, empty when none
};

// Every line of every file must end in CR LF (no other CR or LF in it) and hold as many ";"
// as its file's header, the first line.
CsvCheck CheckCsvDirectory(const std::filesystem::path& directory);

// The same for the bytes of one file; rows are added to check.rows.
bool CheckCsvBytes(const std::string& bytes, const std::string& name, CsvCheck& check);

}  // namespace tavrin::soak
