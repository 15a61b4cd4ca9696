// Trends: a simulated stretch of 32 compact controllers (8 sensors each) written through the
// readings' sink as the station would, the file's size per day and per year, and how fast a
// chart's series are read: 7 days of 8 sensors, a year of one sensor, a zoomed hour.
//
// Rate: every controller refreshes every 5 s (a full line); each sensor is stored when it
// moved beyond its dead band, changed state, or a minute passed. The sensors are those of the
// demo's compact controller: methane and hydrogen sulphide steady in their noise, oxygen
// barely moving, carbon monoxide noisy (its noise of +-1 crosses its dead band of 1 at most
// refreshes) with an excursion to 25 every 4 minutes for 20 s.
//
//   trend_bench [--days N] [benchmark flags]   (N days generated, 7 by default)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/reading_history.h"
#include "history/history_store.h"
#include "history/sqlite_db.h"
#include "history/trend_reader.h"
#include "history_file.h"
#include "model/controller_model.h"
#include "platform/cpu_time.h"
#include "year_of_minutes.h"

namespace tavrin {
namespace {

constexpr int kControllers = 32;
constexpr int kSensors = 8;
constexpr int64_t kRefreshMs = 5000;
constexpr int64_t kDayMs = 24LL * 60 * 60 * 1000;
constexpr int64_t kStartMs = 1735689600000LL;  // 2025-01-01 00:00 UTC
constexpr uint8_t kYearAddress = 200;          // the controller whose sensor has a whole year

int g_days = 7;

struct Profile {
    const char* unit;
    float range;
    float base;
    float noise;
    int excursionPeriodS;  // 0: none
    float peak;
};
constexpr Profile kProfiles[4] = {
    {"LEL", 100, 0.05f, 0.02f, 0, 0},
    {"percentV", 30, 20.9f, 0.1f, 0, 0},
    {"mgm3", 200, 5.0f, 1.0f, 240, 25},
    {"mgm3", 50, 0.5f, 0.1f, 0, 0},
};

std::filesystem::path Directory() {
    auto dir = std::filesystem::temp_directory_path() / "tavrin-trend-bench";
    std::filesystem::create_directories(dir);
    return dir;
}
std::filesystem::path File() {
    return Directory() / "trends.db";
}
// One sensor's year of minutes on its own, for the year-long chart: the line's file holds
// only the days generated.
std::filesystem::path YearFile() {
    return Directory() / "year.db";
}

ControllerSnapshot CompactController(uint8_t address) {
    ControllerSnapshot snapshot;
    snapshot.address = address;
    snapshot.listed = snapshot.linkUp = snapshot.imageReady = snapshot.everConnected = true;
    snapshot.data.recordFormat68 = 1;
    std::memset(snapshot.data.sensors.data(), 0xFF, sizeof snapshot.data.sensors);
    for (int slot = 0; slot < kSensors; ++slot) {
        SensorRecord& record = snapshot.data.sensors[static_cast<size_t>(slot)];
        const Profile& profile = kProfiles[slot % 4];
        std::memcpy(record.serial, "N0000001", 8);
        std::memset(record.unitCode, 0, sizeof record.unitCode);
        std::memcpy(record.unitCode, profile.unit, std::strlen(profile.unit));
        record.range = profile.range;
        record.flags = 0;
        snapshot.data.sensorStatusRead[static_cast<size_t>(slot)] = 1;
    }
    return snapshot;
}

// One refresh's readings: the demo's noise (uniform) and excursions.
void Measure(ControllerSnapshot& snapshot, int64_t timeMs, uint32_t& seed) {
    for (int slot = 0; slot < kSensors; ++slot) {
        const Profile& profile = kProfiles[slot % 4];
        seed = seed * 1664525u + 1013904223u;
        const float noise = (static_cast<float>(seed >> 8) / 16777216.0f) * 2 - 1;
        const int64_t second = timeMs / 1000 + snapshot.address * 7;
        const bool excursion =
            profile.excursionPeriodS > 0 && second % profile.excursionPeriodS < 20;
        const float value = (excursion ? profile.peak : profile.base) + profile.noise * noise;
        snapshot.data.sensorValue[static_cast<size_t>(slot)] = value;
        snapshot.data.sensorStatus[static_cast<size_t>(slot)] =
            kSensorReadingValid | (value > 20 && slot % 4 == 2 ? kSensorThreshold1 : 0);
    }
}

struct Generated {
    uintmax_t bytes = 0;
    int64_t readings = 0;
    int64_t minutes = 0;
    int64_t readingBlocks = 0;
    int64_t readingBytes = 0;
    int64_t minuteBlocks = 0;
    int64_t minuteBytes = 0;
    double seconds = 0;
};
Generated g_generated;

// A year of minutes of one sensor, as the sink writes them for a refresh every 5 s.
void GenerateYear() {
    RemoveHistoryFile(YearFile());
    HistoryStore store(YearFile());
    store.Open();
    AppendYearOfMinutes(store, {kYearAddress, 3}, kStartMs);
    store.Close();
}

// The file: g_days of the whole line through the sink.
void Generate() {
    const auto file = File();
    RemoveHistoryFile(file);
    const int64_t end = kStartMs + g_days * kDayMs;
    const auto began = std::chrono::steady_clock::now();
    HistoryStore store(file);
    if (!store.Open()) {
        std::fprintf(stderr, "cannot open %s\n", file.c_str());
        std::exit(1);
    }
    {
        ReadingHistory sink(store);
        std::vector<ControllerSnapshot> line;
        for (int c = 1; c <= kControllers; ++c) {
            line.push_back(CompactController(static_cast<uint8_t>(c)));
        }
        uint32_t seed = 12345;
        int64_t refreshes = 0;
        for (int64_t t = kStartMs; t < end; t += kRefreshMs) {
            for (ControllerSnapshot& controller : line) {
                Measure(controller, t, seed);
                sink.Refresh(controller, t + controller.address * 100);
            }
            // The writer keeps pace with a real line; the generator runs far ahead of it.
            if (++refreshes % 2000 == 0) {
                store.Flush(600000);
            }
        }
        sink.Close(end);
    }
    store.Flush(600000);
    store.Close();
    g_generated.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    SqliteError error;
    auto db = SqliteDb::Open(file, false, error);
    db->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    g_generated.readingBlocks = db->QueryInt("SELECT count(*) FROM reading_blocks");
    g_generated.readingBytes = db->QueryInt("SELECT sum(length(data)) FROM reading_blocks");
    g_generated.minuteBlocks = db->QueryInt("SELECT count(*) FROM minute_blocks");
    g_generated.minuteBytes = db->QueryInt("SELECT sum(length(data)) FROM minute_blocks");
    db->Close();
    g_generated.bytes = HistoryFileBytes(file);
    TrendReader reader(file);
    for (SensorKey sensor : reader.StoredSensors().value_or(std::vector<SensorKey>{})) {
        g_generated.readings += static_cast<int64_t>(reader.StoredReadings(sensor, kStartMs, end)
                                                         .value_or(std::vector<TrendReading>{})
                                                         .size());
        g_generated.minutes += static_cast<int64_t>(reader.StoredMinutes(sensor, kStartMs, end)
                                                        .value_or(std::vector<MinuteAggregate>{})
                                                        .size());
    }
}

void BM_SevenDaysOfEightSensors(benchmark::State& state) {
    TrendReader reader(File());
    const int64_t to = kStartMs + std::min(g_days, 7) * kDayMs;
    const int64_t from = to - 7 * kDayMs;
    size_t points = 0;
    for (auto _ : state) {
        points = 0;
        for (uint8_t number = 1; number <= 8; ++number) {
            auto series = reader.Series({1, number}, from, to, 1000);
            points += series ? series->points.size() : 0;
        }
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_SevenDaysOfEightSensors)->Unit(benchmark::kMillisecond);

void BM_AYearOfOneSensor(benchmark::State& state) {
    TrendReader reader(YearFile());
    size_t points = 0;
    for (auto _ : state) {
        auto series = reader.Series({kYearAddress, 3}, kStartMs, kStartMs + 365 * kDayMs, 1000);
        points = series ? series->points.size() : 0;
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_AYearOfOneSensor)->Unit(benchmark::kMillisecond);

// A zoom to one hour of the noisy carbon monoxide sensor: its stored readings.
void BM_ZoomedHour(benchmark::State& state) {
    TrendReader reader(File());
    const int64_t from = kStartMs + g_days * kDayMs / 2;
    size_t points = 0;
    for (auto _ : state) {
        auto series = reader.Series({5, 3}, from, from + 3600000, 1000);
        points = series ? series->points.size() : 0;
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_ZoomedHour)->Unit(benchmark::kMillisecond);

// The sink's cost on the poll thread for one compact controller's refresh (the store's queue
// taken by a writer as it would be).
void BM_SinkPerRefresh(benchmark::State& state) {
    const auto file = File().parent_path() / "sink.db";
    std::filesystem::remove(file);
    HistoryStore store(file);
    store.Open();
    ReadingHistory sink(store);
    ControllerSnapshot controller = CompactController(1);
    uint32_t seed = 1;
    int64_t t = kStartMs;
    for (auto _ : state) {
        Measure(controller, t, seed);
        sink.Refresh(controller, t);
        t += kRefreshMs;
    }
    // 32 controllers refreshed every 5 s make 6.4 refreshes a second: the share of a core
    // is 6.4 times the CPU time shown.
    store.Close();
}
BENCHMARK(BM_SinkPerRefresh)->Unit(benchmark::kMicrosecond);

// The store's writer thread for one compact controller's refresh, each refresh written in a
// transaction of its own as on a running station (refreshes come 0.16 s apart, the writer
// is idle between), into the line's file after its last day. The writer's CPU time is the
// process's less this thread's: no other thread runs.
void BM_WriterPerRefresh(benchmark::State& state) {
    HistoryStore store(File());
    store.Open();
    ReadingHistory sink(store);
    std::vector<ControllerSnapshot> line;
    for (int c = 1; c <= kControllers; ++c) {
        line.push_back(CompactController(static_cast<uint8_t>(c)));
    }
    uint32_t seed = 99;
    int64_t t = kStartMs + g_days * kDayMs;
    size_t next = 0;
    double writer = 0;
    for (auto _ : state) {
        const double process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double own = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        ControllerSnapshot& controller = line[next];
        Measure(controller, t, seed);
        sink.Refresh(controller, t + controller.address * 100);
        store.Flush(60000);
        writer += (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process) -
                  (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - own);
        if (++next == line.size()) {
            next = 0;
            t += kRefreshMs;
        }
    }
    store.Close();
    const double perRefresh = writer / static_cast<double>(state.iterations());
    state.counters["writer_us"] = perRefresh * 1e6;
    // 32 controllers every 5 s: 6.4 refreshes a second.
    state.counters["core_pct_32"] = perRefresh * 6.4 * 100;
}
BENCHMARK(BM_WriterPerRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--days") == 0 && i + 1 < argc) {
            tavrin::g_days = std::max(1, std::atoi(argv[++i]));
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    tavrin::Generate();
    tavrin::GenerateYear();
    const auto& g = tavrin::g_generated;
    std::printf("generated %d days of %d controllers x %d sensors in %.0f s\n", tavrin::g_days,
                tavrin::kControllers, tavrin::kSensors, g.seconds);
    std::printf("file %.1f MB: %lld readings stored, %lld minutes\n",
                static_cast<double>(g.bytes) / 1e6, static_cast<long long>(g.readings),
                static_cast<long long>(g.minutes));
    std::printf("blocks: %lld of readings (%.1f MB of data), %lld of minutes (%.1f MB)\n",
                static_cast<long long>(g.readingBlocks), static_cast<double>(g.readingBytes) / 1e6,
                static_cast<long long>(g.minuteBlocks), static_cast<double>(g.minuteBytes) / 1e6);
    const double perDay = static_cast<double>(g.bytes) / tavrin::g_days;
    std::printf("about %.1f MB a day, %.2f GB a year (target <= 2 GB)\n", perDay / 1e6,
                perDay * 365 / 1e9);
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
