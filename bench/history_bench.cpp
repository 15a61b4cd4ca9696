// The station journal: how fast the writer takes entries, what an entry costs on disk, and how
// fast the journal window's queries answer over a million entries.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "history/history_reader.h"
#include "history/history_store.h"
#include "history/sqlite_db.h"
#include "history_file.h"

namespace tavrin {
namespace {

constexpr int64_t kT0 = 1700000000;

// An entry as the alarm list makes them: a Russian text of a usual length.
HistoryEntry TypicalEntry(int64_t n) {
    HistoryEntry entry;
    entry.event = n % 2 == 0 ? HistoryEvent::kAlarmAppeared : HistoryEvent::kAlarmWent;
    entry.time = kT0 + n / 4;
    entry.address = static_cast<uint8_t>(1 + n % 32);
    entry.title = "Котельная " + std::to_string(entry.address);
    entry.alarmType = 7;
    entry.deviceKind = 1;
    entry.device = static_cast<int32_t>(1 + n % 8);
    entry.text = entry.title + ": датчик " + std::to_string(entry.device) + " (CO): превышен порог 1";
    entry.origin = n % 2 == 0 ? 0 : n;
    return entry;
}

std::filesystem::path BenchDirectory() {
    auto dir = std::filesystem::temp_directory_path() / "tavrin-history-bench";
    std::filesystem::create_directories(dir);
    return dir;
}

void BM_WriterEntriesPerSecond(benchmark::State& state) {
    const auto file = BenchDirectory() / "writer.db";
    constexpr int64_t kEntries = 100000;
    double bytesPerEntry = 0;
    for (auto _ : state) {
        std::filesystem::remove(file);
        HistoryStore store(file);
        store.Open();
        for (int64_t n = 1; n <= kEntries; ++n) {
            store.Append(TypicalEntry(n));
            if (n % 50000 == 0) {
                store.Flush(600000);  // within the queue's bound: nothing dropped
            }
        }
        store.Flush(600000);
        store.Close();  // checkpoints the WAL into the file
        bytesPerEntry = static_cast<double>(HistoryFileBytes(file)) / kEntries;
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.counters["bytes_per_entry"] = bytesPerEntry;
}
BENCHMARK(BM_WriterEntriesPerSecond)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A million entries, made once and kept in the temporary directory between runs.
const std::filesystem::path& MillionEntries() {
    static const std::filesystem::path file = [] {
        const auto path = BenchDirectory() / "million.db";
        SqliteError error;
        auto db = SqliteDb::Open(path, true, error);
        if (db && db->QueryInt("SELECT count(*) FROM entries", 0) == 1000000) {
            return path;
        }
        db.reset();
        std::filesystem::remove(path);
        HistoryStore store(path);
        store.Open();
        for (int64_t n = 1; n <= 1000000; ++n) {
            store.Append(TypicalEntry(n));
            if (n % 50000 == 0) {
                store.Flush(600000);  // the queue holds 100,000: never let it overflow
            }
        }
        store.Flush(600000);
        return path;
    }();
    return file;
}

void BM_WindowOpensAtItsFirstPage(benchmark::State& state) {
    const auto& file = MillionEntries();
    for (auto _ : state) {
        HistoryReader reader(file);  // the window opens its own connection
        auto page = reader.Page({}, std::nullopt, 200);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_WindowOpensAtItsFirstPage)->Unit(benchmark::kMillisecond);

void BM_FilterByControllerAndPeriod(benchmark::State& state) {
    HistoryReader reader(MillionEntries());
    HistoryFilter filter;
    filter.address = 17;
    filter.from = kT0 + 100000;
    filter.to = kT0 + 100000 + 7 * 24 * 3600;
    filter.operations = false;
    for (auto _ : state) {
        auto page = reader.Page(filter, std::nullopt, 200);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_FilterByControllerAndPeriod)->Unit(benchmark::kMillisecond);

void BM_UnacknowledgedOnly(benchmark::State& state) {
    HistoryReader reader(MillionEntries());
    HistoryFilter filter;
    filter.unacknowledgedOnly = true;
    for (auto _ : state) {
        auto page = reader.Page(filter, std::nullopt, 200);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_UnacknowledgedOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
