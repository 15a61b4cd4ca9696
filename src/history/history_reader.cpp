/*
 * Answers queries on the journal over a connection opened by the first query that needs it. The
 * queries that return entries share one column list, and ReadHistoryEntry turns each row into an
 * entry; a filter adds its condition through HistoryFilterSql. Placeholders are numbered by
 * position, so the Bind calls have to follow the order of the SQL text. A failure leaves its cause
 * in error_ and shows in the result as -1, nullopt or a list that may be cut short.
 */
#include "history/history_reader.h"

#include <string>

#include "history/history_filter_sql.h"

namespace tavrin {

HistoryEntry ReadHistoryEntry(const SqliteStatement& row) {
    HistoryEntry entry;
    entry.id = row.Int(0);
    entry.time = row.Int(1);
    entry.event = static_cast<HistoryEvent>(row.Int(2));
    entry.address = static_cast<uint8_t>(row.Int(3));
    entry.title = row.Text(4);
    entry.alarmType = static_cast<int32_t>(row.Int(5));
    entry.deviceKind = static_cast<int32_t>(row.Int(6));
    entry.device = static_cast<int32_t>(row.Int(7));
    entry.text = row.Text(8);
    entry.user = row.Text(9);
    entry.origin = row.Int(10);
    // A null leaves goneTime at its default; OpenAlarms tests for the same null in its SQL.
    if (!row.IsNull(11)) {
        entry.goneTime = row.Int(11);
    }
    entry.acknowledged = row.Int(12) != 0;
    entry.acknowledgedTime = row.Int(13);
    entry.acknowledgedBy = row.Text(14);
    entry.clearance = static_cast<AlarmClearance>(row.Int(15));
    return entry;
}

bool HistoryReader::EnsureOpen() {
    // A failed open leaves db_ empty, so the next call tries again, while an open connection is
    // kept.
    if (!db_) {
        db_ = SqliteDb::Open(file_, true, error_);
    }
    return db_.has_value();
}

std::vector<HistoryEntry> HistoryReader::Page(const HistoryFilter& filter,
                                              const std::optional<HistoryCursor>& after,
                                              int limit) {
    std::vector<HistoryEntry> page;
    if (!EnsureOpen()) {
        return page;
    }
    const HistoryFilterSql where(filter);
    std::string sql =
        std::string("SELECT ") + kHistoryColumns + " FROM entries WHERE " + where.Condition();
    if (after) {
        // The id settles ties within one time, so no entry is skipped or repeated between pages:
        // after a cursor at time 100, id 7 come (100, 6) and (99, 50), but not (100, 8).
        sql += " AND (time < ? OR (time = ? AND id < ?))";
    }
    sql += " ORDER BY time DESC, id DESC LIMIT ?";
    SqliteStatement query(*db_, sql);
    // The filter's values come first and Bind gives the next free position: if they take 1 and 2,
    // the cursor takes 3 to 5 and the limit 6.
    int next = where.Bind(query, 1);
    if (after) {
        query.Bind(next, after->time).Bind(next + 1, after->time).Bind(next + 2, after->id);
        next += 3;
    }
    query.Bind(next, static_cast<int64_t>(limit));
    while (query.Step()) {
        page.push_back(ReadHistoryEntry(query));
    }
    // Step returns false at the end of the rows and on an error alike, so the two are told apart
    // here; rows read before an error are still returned.
    if (query.Failed()) {
        error_ = db_->LastError();
    }
    return page;
}

int64_t HistoryReader::Count(const HistoryFilter& filter) {
    if (!EnsureOpen()) {
        return -1;
    }
    const HistoryFilterSql where(filter);
    SqliteStatement query(*db_, "SELECT count(*) FROM entries WHERE " + where.Condition());
    where.Bind(query, 1);
    // A count gives one row even when nothing matches, so no row means an error.
    if (!query.Step()) {
        error_ = db_->LastError();
        return -1;
    }
    return query.Int(0);
}

std::vector<HistoryEntry> HistoryReader::Since(const HistoryFilter& filter, int64_t afterId,
                                               int limit) {
    std::vector<HistoryEntry> entries;
    if (!EnsureOpen()) {
        return entries;
    }
    const HistoryFilterSql where(filter);
    // The id range first: it is the primary key, so only the new entries are looked at.
    SqliteStatement query(*db_, std::string("SELECT ") + kHistoryColumns +
                                    " FROM entries WHERE id > ? AND " + where.Condition() +
                                    " ORDER BY id LIMIT ?");
    query.Bind(1, afterId);
    const int next = where.Bind(query, 2);
    query.Bind(next, static_cast<int64_t>(limit));
    while (query.Step()) {
        entries.push_back(ReadHistoryEntry(query));
    }
    if (query.Failed()) {
        error_ = db_->LastError();
    }
    return entries;
}

std::vector<HistoryEntry> HistoryReader::Entries(const std::vector<int64_t>& ids) {
    std::vector<HistoryEntry> entries;
    if (ids.empty() || !EnsureOpen()) {
        return entries;
    }
    SqliteStatement query(*db_,
                          std::string("SELECT ") + kHistoryColumns + " FROM entries WHERE id = ?");
    // An id no longer in the file is passed over and a repeated id is read twice, so results can't
    // be matched to ids by position.
    for (int64_t id : ids) {
        // SQLite does not accept new values for a statement that has been stepped until it is
        // reset.
        query.Reset();
        query.Bind(1, id);
        if (query.Step()) {
            entries.push_back(ReadHistoryEntry(query));
        }
        if (query.Failed()) {
            error_ = db_->LastError();
            break;
        }
    }
    return entries;
}

std::optional<std::vector<HistoryEntry>> HistoryReader::OpenAlarms() {
    if (!EnsureOpen()) {
        return std::nullopt;
    }
    std::vector<HistoryEntry> alarms;
    // The condition is that of the partial index entries_open, which spares a read of the whole
    // journal; change the two together.
    SqliteStatement query(*db_, std::string("SELECT ") + kHistoryColumns +
                                    " FROM entries WHERE event = 1 AND gone IS NULL ORDER BY id");
    while (query.Step()) {
        alarms.push_back(ReadHistoryEntry(query));
    }
    // A list cut short would pass for the full set of open alarms, so it is discarded.
    if (query.Failed()) {
        error_ = db_->LastError();
        return std::nullopt;
    }
    return alarms;
}

int64_t HistoryReader::LastTime() {
    if (!EnsureOpen()) {
        return -1;
    }
    SqliteStatement query(*db_, "SELECT max(time) FROM entries");
    // max gives a row even for an empty table, so no row means an error, not an empty journal.
    if (!query.Step()) {
        error_ = db_->LastError();
        return -1;
    }
    return query.Int(0);
}

int64_t HistoryReader::LastId() {
    if (!EnsureOpen()) {
        return -1;
    }
    SqliteStatement query(*db_, "SELECT max(id) FROM entries");
    if (!query.Step()) {
        error_ = db_->LastError();
        return -1;
    }
    return query.Int(0);
}

std::optional<HistoryChanges> HistoryReader::ChangesSince(int64_t afterId) {
    if (!EnsureOpen()) {
        return std::nullopt;
    }
    // The CASE gives null for other events and max ignores nulls: with afterId 10, an
    // acknowledgement at 12 and alarms at 11 and 13, the result is 13 and 12.
    SqliteStatement query(*db_,
                          "SELECT max(id), max(CASE WHEN event = ? THEN id END) FROM entries "
                          "WHERE id > ?");
    query.Bind(1, static_cast<int64_t>(HistoryEvent::kAlarmsAcknowledged)).Bind(2, afterId);
    if (!query.Step()) {
        error_ = db_->LastError();
        return std::nullopt;
    }
    return HistoryChanges{query.Int(0), query.Int(1)};
}

}  // namespace tavrin
