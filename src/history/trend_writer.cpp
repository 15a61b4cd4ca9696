/*
 * Merges batches of readings and minute aggregates into hourly blocks, one encoded row per sensor
 * and hour in each of two tables, and prunes those rows by age. Write loads the hours it needs
 * into readings_ and minutes_, changes them there and marks them dirty; Store then encodes the
 * dirty ones back. A backfill batch also consults firstOwn_, a cache of where each sensor's own
 * data begins. These caches must agree with the file, so a failed Write needs a rollback and then
 * Forget before the next batch.
 */
#include "history/trend_writer.h"

#include <algorithm>
#include <limits>
#include <string>

namespace tavrin {
namespace {

// Later than any reading time, so the comparisons need no special case: no journal reading reaches
// it, and the first own reading replaces it.
constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
// Put into SQL as text. FirstOwn spells out reading_blocks itself, so a renamed table has to be
// changed there too.
constexpr const char* kReadingBlocks = "reading_blocks";
constexpr const char* kMinuteBlocks = "minute_blocks";

// The sensor fills the bits above the low 32, so its blocks lie from FirstKeyOf(p) to FirstKeyOf(p
// + 1) - 1. For sensor 1205 that is 1205 << 32 up to just below 1206 << 32.
int64_t FirstKeyOf(int64_t packedSensor) {
    return packedSensor << 32;
}

// Goes through milliseconds so that minutes and readings are assigned to hours by the same HourOf.
int64_t HourOfMinute(int64_t minute) {
    return HourOf(minute * kMsPerMinute);
}

// What is left of the block of the hour the cutoff falls in: none when nothing was cut,
// empty when nothing is left.
std::optional<std::string> CutBlock(bool readings, std::string_view data, SensorKey sensor,
                                    int64_t hour, int64_t cutoffMs) {
    if (readings) {
        ReadingBlock block;
        DecodeReadings(data, sensor, hour, block);
        const auto before = block.readings.size();
        std::erase_if(block.readings,
                      [&](const TrendReading& reading) { return reading.timeMs < cutoffMs; });
        if (block.readings.size() == before) {
            return std::nullopt;
        }
        // The empty string tells PruneTable to delete the row instead of updating it.
        return block.readings.empty() ? std::string() : EncodeReadings(block, hour);
    }
    MinuteBlock block;
    DecodeMinutes(data, sensor, hour, block);
    const auto before = block.minutes.size();
    // The minute the cutoff falls in is kept whole: a cutoff of 90000 ms gives minute 1, so minute
    // 0 goes and minute 1 stays, though readings are cut at exactly 90000.
    const int64_t cutoff = MinuteOf(cutoffMs);
    std::erase_if(block.minutes,
                  [&](const MinuteAggregate& minute) { return minute.minute < cutoff; });
    if (block.minutes.size() == before) {
        return std::nullopt;
    }
    return block.minutes.empty() ? std::string() : EncodeMinutes(block, hour);
}

}  // namespace

TrendWriter::~TrendWriter() = default;

SqliteStatement& TrendWriter::Prepared(std::unique_ptr<SqliteStatement>& statement,
                                       std::string_view sql) {
    // The SQL is used only on the first call; later calls reuse the statement whatever text they
    // pass. Each slot must therefore always be given the same SQL.
    if (!statement) {
        statement = std::make_unique<SqliteStatement>(db_, sql);
    }
    statement->Reset();
    return *statement;
}

bool TrendWriter::Write(const TrendBatch& batch) {
    // Borrows BlockId as a key of packed sensor and minute, not hour. It gathers the journal
    // readings that went in, so that each minute is merged once, after the readings.
    std::map<BlockId, MinuteAggregate> journalMinutes;
    for (const TrendReading& reading : batch.readings) {
        const bool ok = batch.backfill ? WriteBackfill(reading, journalMinutes) : WriteOwn(reading);
        if (!ok) {
            return false;
        }
    }
    auto addMinute = [&](const MinuteAggregate& minute) {
        Held<MinuteBlock>* held = Minutes(minute.sensor, HourOfMinute(minute.minute));
        // Null means the block could not be loaded. Giving up here leaves the earlier changes in
        // memory only, since Store has not run yet.
        if (held != nullptr) {
            held->block.Merge(minute);
            held->dirty = true;
        }
        return held != nullptr;
    };
    for (const MinuteAggregate& minute : batch.minutes) {
        if (!addMinute(minute)) {
            return false;
        }
    }
    for (const auto& [key, minute] : journalMinutes) {
        if (!addMinute(minute)) {
            return false;
        }
    }
    return Store();
}

void TrendWriter::Forget() {
    // Dirty blocks are dropped unwritten. firstOwn_ goes as well, because it may hold the time of
    // a reading that was rolled back.
    readings_.clear();
    minutes_.clear();
    firstOwn_.clear();
}

bool TrendWriter::WriteOwn(const TrendReading& reading) {
    TrendReading stored = reading;
    // The time is brought to its step first and the hour taken from the result, so the reading
    // lands in the block that its stored time belongs to.
    stored.timeMs = TimeStepOf(reading.timeMs);
    Held<ReadingBlock>* held = Readings(reading.sensor, HourOf(stored.timeMs));
    if (held == nullptr) {
        return false;
    }
    // A later reading of the same time step (a gap mark right after a refresh) replaces it.
    held->block.Put(stored, true);
    held->dirty = true;
    auto known = firstOwn_.find(reading.sensor.Packed());
    // Only a known entry is lowered. A sensor not asked about yet gets none here, as this reading
    // alone does not show that it is the earliest; FirstOwn looks in the file when needed.
    if (known != firstOwn_.end() && stored.timeMs < known->second) {
        known->second = stored.timeMs;
    }
    return true;
}

bool TrendWriter::WriteBackfill(const TrendReading& reading,
                                std::map<BlockId, MinuteAggregate>& minutes) {
    // A gap mark from a journal is skipped and counts as success, as does a reading at or after
    // the station's first own one below.
    if (!reading.value) {
        return true;
    }
    const std::optional<int64_t> firstOwn = FirstOwn(reading.sensor);
    if (!firstOwn) {
        return false;
    }
    const TrendReading stored{reading.sensor, TimeStepOf(reading.timeMs), reading.value,
                              TrendState::kFromJournal};
    if (stored.timeMs >= *firstOwn) {
        return true;
    }
    Held<ReadingBlock>* held = Readings(reading.sensor, HourOf(stored.timeMs));
    if (held == nullptr) {
        return false;
    }
    // When Put declines the reading, neither the block nor the minute changes, so a journal handed
    // over twice is not counted twice.
    if (held->block.Put(stored, false)) {
        held->dirty = true;
        const int64_t minute = MinuteOf(stored.timeMs);
        MinuteAggregate& aggregate = minutes[{reading.sensor.Packed(), minute}];
        aggregate.sensor = reading.sensor;
        aggregate.minute = minute;
        aggregate.Add(*reading.value);
    }
    return true;
}

std::optional<int64_t> TrendWriter::FirstOwn(SensorKey sensor) {
    const int64_t packed = sensor.Packed();
    auto known = firstOwn_.find(packed);
    if (known != firstOwn_.end()) {
        return known->second;
    }
    // Everything written is in the file by now: blocks are stored at the end of each batch.
    SqliteStatement& query = Prepared(
        firstOwnQuery_, "SELECT id, data FROM reading_blocks WHERE id BETWEEN ? AND ? ORDER BY id");
    // BETWEEN includes both ends, hence the - 1 to stop before the next sensor's first key.
    query.Bind(1, FirstKeyOf(packed)).Bind(2, FirstKeyOf(packed + 1) - 1);
    int64_t first = kNone;
    while (first == kNone && query.Step()) {
        // Spares decoding a block that holds journal readings only.
        if (!EncodedHasOwn(query.Bytes(1))) {
            continue;
        }
        ReadingBlock block;
        DecodeReadings(query.Bytes(1), sensor, HourOfBlock(query.Int(0)), block);
        for (const TrendReading& reading : block.readings) {
            // Blocks come in key order, and so by hour; the first match is the earliest as long as
            // a block keeps its readings in time order. Readings that this backfill has not stored
            // yet are all kFromJournal and cannot change the answer.
            if (reading.state != TrendState::kFromJournal) {
                first = reading.timeMs;
                break;
            }
        }
    }
    // Step returns false both at the end and on an error, so the outcome is checked before the
    // result is believed.
    const bool failed = query.Failed();
    query.Reset();
    if (failed) {
        return std::nullopt;
    }
    // kNone is cached too, which saves searching a sensor without own readings for every journal
    // reading. A failed search is not cached.
    firstOwn_[packed] = first;
    return first;
}

std::optional<std::string> TrendWriter::Load(const char* table,
                                             std::unique_ptr<SqliteStatement>& statement,
                                             int64_t key) {
    // SQLite cannot bind a table name as a parameter, so it is joined into the text; table must
    // come from the constants above.
    SqliteStatement& load =
        Prepared(statement, std::string("SELECT data FROM ") + table + " WHERE id = ?");
    load.Bind(1, key);
    std::string data;
    if (load.Step()) {
        data = load.Text(0);
    }
    const bool failed = load.Failed();
    load.Reset();
    if (failed) {
        return std::nullopt;
    }
    return data;
}

TrendWriter::Held<ReadingBlock>* TrendWriter::Readings(SensorKey sensor, int64_t hour) {
    const BlockId id{sensor.Packed(), hour};
    auto known = readings_.find(id);
    if (known != readings_.end()) {
        return &known->second;
    }
    // An hour begun before (by an earlier run, or a journal's time): go on from what it holds.
    // A block that cannot be read is started afresh.
    const auto data = Load(kReadingBlocks, loadReadings_, BlockKey(sensor, hour));
    if (!data) {
        return nullptr;
    }
    Held<ReadingBlock> held;
    DecodeReadings(*data, sensor, hour, held.block);
    // The pointer stays valid while other hours are added, as std::map does not move its entries.
    // It ends when KeepLatest or Forget erases the block.
    return &readings_.emplace(id, std::move(held)).first->second;
}

TrendWriter::Held<MinuteBlock>* TrendWriter::Minutes(SensorKey sensor, int64_t hour) {
    const BlockId id{sensor.Packed(), hour};
    auto known = minutes_.find(id);
    if (known != minutes_.end()) {
        return &known->second;
    }
    const auto data = Load(kMinuteBlocks, loadMinutes_, BlockKey(sensor, hour));
    if (!data) {
        return nullptr;
    }
    Held<MinuteBlock> held;
    DecodeMinutes(*data, sensor, hour, held.block);
    return &minutes_.emplace(id, std::move(held)).first->second;
}

bool TrendWriter::StoreBlock(bool readings, int64_t key, const std::string& data) {
    const std::string table = readings ? kReadingBlocks : kMinuteBlocks;
    // The flag picks the statement slot and the table together; mixing them would write one kind
    // of block into the other's table.
    SqliteStatement& store =
        Prepared(readings ? storeReadings_ : storeMinutes_,
                 "INSERT OR REPLACE INTO " + table + " (id, data) VALUES (?, ?)");
    store.Bind(1, key).BindBlob(2, data);
    return store.Run();
}

bool TrendWriter::Store() {
    for (auto& [id, held] : readings_) {
        if (held.dirty) {
            const auto sensor = SensorKey::FromPacked(id.first);
            if (!StoreBlock(true, BlockKey(sensor, id.second),
                            EncodeReadings(held.block, id.second))) {
                return false;
            }
            held.dirty = false;
        }
    }
    for (auto& [id, held] : minutes_) {
        if (held.dirty) {
            const auto sensor = SensorKey::FromPacked(id.first);
            if (!StoreBlock(false, BlockKey(sensor, id.second),
                            EncodeMinutes(held.block, id.second))) {
                return false;
            }
            held.dirty = false;
        }
    }
    // Must follow both loops: KeepLatest erases without looking at dirty, so an earlier call would
    // lose unwritten changes.
    KeepLatest(readings_);
    KeepLatest(minutes_);
    return true;
}

template <typename Block>
void TrendWriter::KeepLatest(std::map<BlockId, Held<Block>>& held) {
    for (auto it = held.begin(); it != held.end();) {
        auto next = std::next(it);
        // The map is ordered by sensor, then hour, so an entry followed by one of the same sensor
        // is not its latest. Of {1205, 10}, {1205, 11} and {1206, 9}, only the first is erased.
        if (next != held.end() && next->first.first == it->first.first) {
            it = held.erase(it);
        } else {
            it = next;
        }
    }
}

int64_t TrendWriter::PruneBefore(int64_t cutoffMs) {
    Forget();  // blocks are cut below what is held; read afresh when next written
    int64_t removed = 0;
    for (const bool readings : {true, false}) {
        const int64_t fromTable = PruneTable(readings, cutoffMs);
        if (fromTable < 0) {
            // Rows already removed stay removed within the transaction; undoing them is up to the
            // caller.
            return -1;
        }
        removed += fromTable;
    }
    return removed;
}

int64_t TrendWriter::PruneTable(bool readings, int64_t cutoffMs) {
    const std::string name = readings ? kReadingBlocks : kMinuteBlocks;
    const int64_t cutoffHour = HourOf(cutoffMs);
    // Step from sensor to sensor by the key and delete each one's old hours, rather than scan
    // every block; then cut the hour the cutoff falls in.
    SqliteStatement next(db_, "SELECT id FROM " + name + " WHERE id >= ? ORDER BY id LIMIT 1");
    SqliteStatement prune(db_, "DELETE FROM " + name + " WHERE id >= ? AND id < ?");
    SqliteStatement load(db_, "SELECT data FROM " + name + " WHERE id = ?");
    SqliteStatement update(db_, "UPDATE " + name + " SET data = ? WHERE id = ?");
    SqliteStatement remove(db_, "DELETE FROM " + name + " WHERE id = ?");
    int64_t removed = 0;
    int64_t from = std::numeric_limits<int64_t>::min();
    for (;;) {
        next.Reset();
        next.Bind(1, from);
        if (!next.Step()) {
            break;
        }
        const int64_t packed = SensorOfBlock(next.Int(0));
        // Ends the lookup before rows of the same table are deleted.
        next.Reset();
        const SensorKey sensor = SensorKey::FromPacked(packed);
        prune.Reset();
        // The upper bound is exclusive, so the cutoff hour itself survives for CutBlock.
        prune.Bind(1, FirstKeyOf(packed)).Bind(2, BlockKey(sensor, cutoffHour));
        if (!prune.Run()) {
            return -1;
        }
        removed += db_.Changes();
        const int64_t key = BlockKey(sensor, cutoffHour);
        load.Reset();
        load.Bind(1, key);
        // None covers both a missing row and a block with nothing to cut; neither needs a write.
        const auto left = load.Step()
                              ? CutBlock(readings, load.Bytes(0), sensor, cutoffHour, cutoffMs)
                              : std::nullopt;
        if (load.Failed()) {
            return -1;
        }
        load.Reset();
        if (left) {
            SqliteStatement& write = left->empty() ? remove : update;
            write.Reset();
            if (left->empty()) {
                write.Bind(1, key);
            } else {
                write.BindBlob(1, *left).Bind(2, key);
            }
            if (!write.Run()) {
                return -1;
            }
            ++removed;
        }
        // Passes the sensor's remaining blocks in one step, and since the key always grows the
        // loop ends. After 1205 the search starts at 1206 << 32 and finds 1301 directly if that is
        // next.
        from = FirstKeyOf(packed + 1);
    }
    // The loop also ends when the lookup fails, which must not pass for a finished prune.
    return next.Failed() ? -1 : removed;
}

}  // namespace tavrin
