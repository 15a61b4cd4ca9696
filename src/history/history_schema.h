#pragma once

#include "history/sqlite_db.h"

namespace tavrin {

// The journal database's layout, versioned by PRAGMA user_version. Migrate brings a file
// of any earlier version (0: a new, empty file) up to kHistorySchemaVersion in one
// transaction; a file of a later version is refused rather than written wrongly.
inline constexpr int kHistorySchemaVersion = 4;

enum class MigrationResult { kCurrent, kMigrated, kNewerFile, kFailed };

MigrationResult MigrateHistorySchema(SqliteDb& db);

}  // namespace tavrin
