// Entries whose texts are any bytes go through the store into a database and back, and are
// formatted as the station journal window shows and exports them: the bytes come back as they
// were written, every cell is well-formed UTF-8 on one line, and an export line keeps its six
// columns.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "history/history_reader.h"
#include "history/history_store.h"
#include "platform/cp1251.h"
#include "recording/csv_format.h"
#include "ui/station_journal/station_journal_cells.h"

namespace {

using tavrin::HistoryEntry;
using tavrin::HistoryEvent;

void Check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

// One database for many inputs, started afresh now and then so that it stays small.
class Journal {
public:
    static constexpr int kInputsPerFile = 5000;

    Journal() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavrin-journal-fuzz-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
        Start();
    }
    ~Journal() {
        store_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    tavrin::HistoryStore& Store() {
        if (++inputs_ % kInputsPerFile == 0) {
            Start();
        }
        return *store_;
    }
    tavrin::HistoryReader& Reader() { return *reader_; }

private:
    void Start() {
        reader_.reset();
        store_.reset();
        std::error_code ignored;
        for (const char* name : {"journal.db", "journal.db-wal", "journal.db-shm"}) {
            std::filesystem::remove(dir_ / name, ignored);
        }
        store_ = std::make_unique<tavrin::HistoryStore>(dir_ / "journal.db");
        Check(store_->Open());
        reader_ = std::make_unique<tavrin::HistoryReader>(dir_ / "journal.db");
    }

    std::filesystem::path dir_;
    std::unique_ptr<tavrin::HistoryStore> store_;
    std::unique_ptr<tavrin::HistoryReader> reader_;
    int inputs_ = 0;
};

// Cuts the next field off the bytes: its length is the first byte's share of what is left.
std::string Field(std::string_view& bytes) {
    if (bytes.empty()) {
        return {};
    }
    const size_t length = static_cast<uint8_t>(bytes[0]) % bytes.size();
    std::string field(bytes.substr(1, length));
    bytes.remove_prefix(1 + length);
    return field;
}

void CheckFormatted(const HistoryEntry& entry) {
    for (const std::string& cell : tavrin::StationJournalCells(entry)) {
        Check(tavrin::IsValidUtf8(cell));
        for (char c : cell) {
            Check(static_cast<uint8_t>(c) >= 0x20 && c != 0x7F);
        }
    }
    const std::string line = tavrin::StationJournalExportLine(entry);
    Check(std::count(line.begin(), line.end(), ';') == tavrin::kJournalColumnCount - 1);
    const std::string bytes = tavrin::CsvBytes({tavrin::StationJournalExportHeader(), line});
    Check(std::count(bytes.begin(), bytes.end(), '\n') == 2);
    Check(std::count(bytes.begin(), bytes.end(), '\r') == 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kFixed = sizeof(int64_t) + sizeof(int32_t) + 1;
    if (size < kFixed) {
        return 0;
    }
    static Journal journal;
    HistoryEntry entry;
    int32_t event = 0;
    std::memcpy(&entry.time, data, sizeof entry.time);
    std::memcpy(&event, data + sizeof entry.time, sizeof event);
    entry.event = static_cast<HistoryEvent>(event);
    entry.address = data[kFixed - 1];
    std::string_view rest(reinterpret_cast<const char*>(data) + kFixed, size - kFixed);
    entry.title = Field(rest);
    entry.user = Field(rest);
    const std::string acknowledgedBy = Field(rest);
    entry.text = std::string(rest);

    tavrin::HistoryStore& store = journal.Store();
    entry.id = store.Append(entry);
    Check(entry.id > 0);
    // An appeared alarm is acknowledged under the bytes of a name; the others are left alone
    // (a went entry stands for the alarm it closes, and these close none).
    const bool alarm = entry.event == HistoryEvent::kAlarmAppeared;
    store.Acknowledge({entry.id}, acknowledgedBy, entry.time);
    Check(store.Flush(10000));

    const auto back = journal.Reader().Entries({entry.id});
    Check(back.size() == 1);
    const HistoryEntry& read = back[0];
    Check(read.time == entry.time && read.event == entry.event && read.address == entry.address);
    Check(read.title == entry.title && read.user == entry.user && read.text == entry.text);
    Check(read.acknowledged == alarm);
    Check(!alarm || read.acknowledgedBy == acknowledgedBy);
    CheckFormatted(read);
    CheckFormatted(entry);

    // The export reads what the filter shows a few entries at a time: a line for each.
    tavrin::HistoryFilter sameMoment;
    sameMoment.from = sameMoment.to = entry.time;
    sameMoment.address = entry.address;
    const auto lines = tavrin::StationJournalExportLines(journal.Reader(), sameMoment, 3);
    Check(static_cast<int64_t>(lines.size()) == 1 + journal.Reader().Count(sameMoment));
    const std::string bytes = tavrin::CsvBytes(lines);
    Check(std::count(bytes.begin(), bytes.end(), '\n') == static_cast<int64_t>(lines.size()));
    Check(std::count(bytes.begin(), bytes.end(), ';') ==
          static_cast<int64_t>(lines.size()) * (tavrin::kJournalColumnCount - 1));
    return 0;
}
