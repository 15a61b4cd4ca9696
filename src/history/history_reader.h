#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "history/history_entry.h"
#include "history/sqlite_db.h"

namespace tavrin {

// Where a page of the journal ends: the next page starts after this entry.
struct HistoryCursor {
    int64_t time = 0;
    int64_t id = 0;
};

// What was committed above an id, whatever a filter shows.
struct HistoryChanges {
    int64_t lastId = 0;               // the highest id above it, 0 when none
    int64_t lastAcknowledgement = 0;  // the highest acknowledgement entry above it, 0 when none
};

// Reads the station journal, newest first, a page at a time, on its own read-only connection
// (one reader per thread). Reading never waits for the writer: the file is in WAL mode.
class HistoryReader {
public:
    explicit HistoryReader(std::filesystem::path file) : file_(std::move(file)) {}

    // Up to `limit` entries matching the filter, newest first, after the cursor when one is
    // given. Empty when the file cannot be read (LastError says why).
    std::vector<HistoryEntry> Page(const HistoryFilter& filter,
                                   const std::optional<HistoryCursor>& after, int limit);
    // The number of entries matching the filter; -1 when the file cannot be read.
    int64_t Count(const HistoryFilter& filter);

    // Entries matching the filter whose ids are above afterId, lowest id first, at most
    // `limit`: what was committed since a reader looked last.
    std::vector<HistoryEntry> Since(const HistoryFilter& filter, int64_t afterId, int limit);
    // The entries of these ids still in the file, in the order asked (an entry read again
    // after its alarm was acknowledged or went).
    std::vector<HistoryEntry> Entries(const std::vector<int64_t>& ids);
    // The highest id in the file (0 when it is empty); -1 when the file cannot be read.
    int64_t LastId();
    // The appeared entries of the alarms still open (not gone), oldest first; none when the
    // file cannot be read.
    std::optional<std::vector<HistoryEntry>> OpenAlarms();
    // The time of the latest entry (0 when the file is empty); -1 when it cannot be read.
    int64_t LastTime();
    // What was committed above afterId; none when the file cannot be read.
    std::optional<HistoryChanges> ChangesSince(int64_t afterId);

    const SqliteError& LastError() const { return error_; }

private:
    bool EnsureOpen();

    std::filesystem::path file_;
    std::optional<SqliteDb> db_;
    SqliteError error_;
};

// The entry at the statement's current row, in the column order of kHistoryColumns.
HistoryEntry ReadHistoryEntry(const SqliteStatement& row);
inline constexpr const char* kHistoryColumns =
    "id, time, event, address, title, alarm_type, device_kind, device, text, user, origin, gone, "
    "acked, ack_time, ack_user, clearance";

}  // namespace tavrin
