// The alarm load over a month of a journal of a million entries: what the report costs when
// the operator opens it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "history/alarm_load.h"
#include "history/history_store.h"
#include "history/sqlite_db.h"
#include "history_file.h"

namespace tavrin {
namespace {

constexpr int64_t kT0 = 1700000000;
constexpr int64_t kAlarms = 500000;  // each appears and goes: a million entries
constexpr int64_t kDay = 24 * 60 * 60;
constexpr int64_t kMonth = 30 * kDay;

// Alarm n: groups of twenty, one group every 100 s (a month in all); one group in 500 comes
// within 20 s from one sensor (a flood, and chattering); one alarm in 10,007 never goes.
HistoryEntry AlarmEntry(int64_t n) {
    const bool burst = (n / 20) % 500 == 0;
    HistoryEntry entry;
    entry.event = HistoryEvent::kAlarmAppeared;
    entry.time = kT0 + (n / 20) * 100 + (n % 20) * (burst ? 1 : 5);
    entry.address = static_cast<uint8_t>(1 + (burst ? 0 : n % 32));
    entry.title = "Котельная " + std::to_string(entry.address);
    entry.alarmType = burst ? 6 : 7 + static_cast<int32_t>(n % 2);
    entry.deviceKind = 1;
    entry.device = static_cast<int32_t>(1 + (burst ? 0 : (n / 32) % 8));
    entry.text = entry.title + ": датчик " + std::to_string(entry.device) + " (CO): превышен порог";
    return entry;
}

std::filesystem::path MonthOfAlarms() {
    auto dir = std::filesystem::temp_directory_path() / "tavrin-history-bench";
    std::filesystem::create_directories(dir);
    const auto path = dir / "alarm-load.db";
    SqliteError error;
    if (auto db = SqliteDb::Open(path, true, error);
        db &&
        db->QueryInt("SELECT count(*) FROM entries", 0) >= 2 * kAlarms - kAlarms / 10007 - 1) {
        return path;
    }
    RemoveHistoryFile(path);
    {
        HistoryStore store(path);
        store.Open();
        for (int64_t n = 0; n < kAlarms; ++n) {
            HistoryEntry appeared = AlarmEntry(n);
            const int64_t id = store.Append(appeared);
            if (n % 10007 != 0) {
                HistoryEntry went = appeared;
                went.event = HistoryEvent::kAlarmWent;
                went.time += 30 + n % 600;
                went.origin = id;
                store.Append(went);
            }
            if (n % 20000 == 0) {
                store.Flush(600000);  // within the queue's bound: nothing dropped
            }
        }
        store.Flush(600000);
    }
    // A third of them acknowledged, some seconds to minutes later (the went entries' times
    // are not the report's business).
    auto db = SqliteDb::Open(path, false, error);
    db->Exec(
        "UPDATE entries SET acked = 1, ack_time = time + 5 + id % 900, ack_user = 'Иванов' "
        "WHERE (event = 1 AND id % 3 = 0) OR (event = 2 AND origin % 3 = 0)");
    return path;
}

void BM_MonthOfAMillionEntries(benchmark::State& state) {
    const auto file = MonthOfAlarms();
    AlarmLoad load;
    for (auto _ : state) {
        AlarmLoadReport report(file);  // the window opens its own connection
        load = report.Compute(kT0, kT0 + kMonth);
        benchmark::DoNotOptimize(load);
    }
    state.counters["alarms"] = static_cast<double>(load.alarms);
    state.counters["floods"] = static_cast<double>(load.floods.size());
    state.counters["standing"] = static_cast<double>(load.standing.size());
    state.counters["ok"] = load.status == AlarmLoadStatus::kOk ? 1 : 0;
}
BENCHMARK(BM_MonthOfAMillionEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

// A week in the middle: alarms standing across its end are found by the entries after it.
void BM_WeekWithinTheMonth(benchmark::State& state) {
    const auto file = MonthOfAlarms();
    AlarmLoad load;
    for (auto _ : state) {
        AlarmLoadReport report(file);
        load = report.Compute(kT0 + 10 * kDay, kT0 + 17 * kDay);
        benchmark::DoNotOptimize(load);
    }
    state.counters["alarms"] = static_cast<double>(load.alarms);
    state.counters["standing"] = static_cast<double>(load.standing.size());
}
BENCHMARK(BM_WeekWithinTheMonth)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
