#include "history/history_schema.h"

#include <array>
#include <string_view>

namespace tavrin {
namespace {

// Each step takes the file from version (index) to version (index + 1).
constexpr std::array<std::string_view, kHistorySchemaVersion> kMigrations = {
    // 0 -> 1: the station journal.
    "CREATE TABLE entries("
    " id INTEGER PRIMARY KEY,"
    " time INTEGER NOT NULL,"
    " kind INTEGER NOT NULL,"
    " event INTEGER NOT NULL,"
    " address INTEGER NOT NULL DEFAULT 0,"
    " title TEXT NOT NULL DEFAULT '',"
    " alarm_type INTEGER NOT NULL DEFAULT 0,"
    " device_kind INTEGER NOT NULL DEFAULT 0,"
    " device INTEGER NOT NULL DEFAULT 0,"
    " text TEXT NOT NULL DEFAULT '',"
    " user TEXT NOT NULL DEFAULT '',"
    " origin INTEGER NOT NULL DEFAULT 0,"
    " gone INTEGER,"
    " acked INTEGER NOT NULL DEFAULT 0,"
    " ack_time INTEGER,"
    " ack_user TEXT);"
    "CREATE INDEX entries_time ON entries(time);"
    "CREATE INDEX entries_address_time ON entries(address, time);"
    "CREATE INDEX entries_unacked ON entries(id) WHERE event = 1 AND acked = 0;",
    // 1 -> 2: acknowledging finds an alarm's went entry, and the unacknowledged-only view
    // pages through what is left, without reading the whole journal.
    "CREATE INDEX entries_went_origin ON entries(origin) WHERE event = 2;"
    "CREATE INDEX entries_unacked_time ON entries(time, id) WHERE event IN (1, 2) AND acked = 0;",
    // 2 -> 3: sensor readings and their per-minute aggregates, for trends: one row per sensor
    // and hour in each table, the hour packed into one blob (see trend_blocks.h). The key is
    // the rowid, so a row carries nothing beside it but the blob, and a blob of a few
    // kilobytes stays in its page.
    "CREATE TABLE reading_blocks(id INTEGER PRIMARY KEY, data BLOB NOT NULL);"
    "CREATE TABLE minute_blocks(id INTEGER PRIMARY KEY, data BLOB NOT NULL);",
    // 3 -> 4: alarms outlive a run of the station. A went entry says how the alarm went (seen,
    // or found gone after a link loss or a restart), and a start finds the open alarms it
    // takes up again without reading the whole journal.
    "ALTER TABLE entries ADD COLUMN clearance INTEGER NOT NULL DEFAULT 0;"
    "CREATE INDEX entries_open ON entries(id) WHERE event = 1 AND gone IS NULL;",
};

}  // namespace

MigrationResult MigrateHistorySchema(SqliteDb& db) {
    const int64_t version = db.QueryInt("PRAGMA user_version", -1);
    if (version < 0) {
        return MigrationResult::kFailed;
    }
    if (version > kHistorySchemaVersion) {
        return MigrationResult::kNewerFile;
    }
    if (version == kHistorySchemaVersion) {
        return MigrationResult::kCurrent;
    }
    SqliteTransaction transaction(db);
    if (!transaction.Began()) {
        return MigrationResult::kFailed;
    }
    for (auto step = static_cast<size_t>(version); step < kMigrations.size(); ++step) {
        if (!db.Exec(kMigrations[step])) {
            return MigrationResult::kFailed;
        }
    }
    if (!db.Exec("PRAGMA user_version = " + std::to_string(kHistorySchemaVersion)) ||
        !transaction.Commit()) {
        return MigrationResult::kFailed;
    }
    return MigrationResult::kMigrated;
}

}  // namespace tavrin
